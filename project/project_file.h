// The project file (.kvn): the objects as placed and the cut settings, one line of UTF-8 JSON,
// its fingerprint for the unsaved-changes mark, a reader that refuses every broken or hostile
// file with a message; projects are written by the shared atomic write (atomic_write.h).
// Plain C++ (no Qt): the window and kolvena-cli read and write projects through this module.
#pragma once

#include "atomic_write.h"

#include "geometry.h"
#include "object_record.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The cut settings stored in a project; a field read from a file may be absent, and an absent
// field leaves the receiver's value as it is.
struct CutSettings {
    std::optional<double> feed;      // mm/min
    std::optional<double> kerf;      // mm
    std::optional<double> start_x;   // mm
    std::optional<double> start_y;   // mm
    std::optional<double> dwell;     // s
    std::optional<bool> return_home;
    std::optional<std::string> mode;  // "auto", "top" or "bottom" (others are read as they are)
    std::optional<double> margin;     // mm
    std::optional<double> area_w;     // mm
    std::optional<double> area_h;     // mm
    std::optional<std::string> start_code, end_code;
    // Corner pauses: present only while the pause is above 0, so that a project without them
    // is exactly what it was before they existed; absent reads as off.
    std::optional<double> corner_dwell;  // s
    std::optional<double> corner_angle;  // degrees
    friend bool operator==(const CutSettings&, const CutSettings&) = default;
};

struct Project {
    std::vector<CutObject> objects;
    std::optional<CutSettings> cut;  // absent: the file had no "cut"
};

// A start or end code that an opened project brings and that differs from the user's own
// (the settings'), for the confirmation before a job starts: a downloaded project sends its
// code to the machine, so the user sees it first.
struct CodeDifference {
    std::string what;     // "Start kod" or "Kraen kod"
    std::string project;  // the code the job would send
    std::string own;      // the user's own code
};
// Line ends ("\r\n" or "\n"), spaces at line ends and blank lines at the end do not count as a
// difference; a field the project lacks leaves the user's own in place, so it differs in nothing.
std::vector<CodeDifference> differing_codes(const CutSettings& project, std::string_view own_start,
                                            std::string_view own_end);

// Files beyond this are refused before they are read (a 300-letter sign is about 1.5 MB).
inline constexpr std::uintmax_t MAX_PROJECT_BYTES = 100u << 20;

// {"app": ..., "format": 1, "version": ..., "objects": [...], "cut": {...}} on one line.
std::string project_text(const std::vector<CutObject>& objects, const CutSettings& cut);
// The project without "version", every object's keys sorted: equal exactly when the saved
// content would be equal.
std::string project_fingerprint(const std::vector<CutObject>& objects, const CutSettings& cut);

// Throws RecordError with a user-facing message for anything that is not a sound project;
// "app", "format" and "version" are not looked at. Objects beyond MAX_AREA_REACH times the
// project's work area (the largest area when it names none) are refused.
Project parse_project(std::string_view text);
// A JSON array of object records (the clipboard's payload), with the same checks, against
// the largest work area.
std::vector<CutObject> parse_records(std::string_view text);
// Any JSON text the program takes in (text records, settings, clipboard), read with the
// nesting limit: nlohmann-json copies and compares recursively, so a value any deeper could
// overflow the stack at its first copy. Throws RecordError with a user-facing message.
nlohmann::json parse_json(std::string_view text);
// The same for text the program wrote itself (settings): a discarded value instead of an error.
nlohmann::json parse_json_or_discarded(std::string_view text);

// Reads the file (at most MAX_PROJECT_BYTES) and parses it; throws RecordError.
Project read_project(const std::filesystem::path& path);


}  // namespace kv
