// The project file (.kvn): the objects as placed and the cut settings, one line of UTF-8 JSON,
// its fingerprint for the unsaved-changes mark, a reader that refuses every broken or hostile
// file with a message; projects are written by the shared atomic write (atomic_write.h).
// Plain C++ (no Qt): the window and kolvena-cli read and write projects through this module.
#pragma once

#include "atomic_write.h"

#include "geometry.h"
#include "object_record.h"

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

// Files beyond this are refused before they are read (a 300-letter sign is about 1.5 MB).
inline constexpr std::uintmax_t MAX_PROJECT_BYTES = 100u << 20;

// {"app": ..., "format": 1, "version": ..., "objects": [...], "cut": {...}} on one line.
std::string project_text(const std::vector<CutObject>& objects, const CutSettings& cut);
// The project without "version", every object's keys sorted: equal exactly when the saved
// content would be equal.
std::string project_fingerprint(const std::vector<CutObject>& objects, const CutSettings& cut);

// Throws RecordError with a user-facing message for anything that is not a sound project;
// "app", "format" and "version" are not looked at.
Project parse_project(std::string_view text);
// A JSON array of object records (the clipboard's payload), with the same checks.
std::vector<CutObject> parse_records(std::string_view text);
// Reads the file (at most MAX_PROJECT_BYTES) and parses it; throws RecordError.
Project read_project(const std::filesystem::path& path);


}  // namespace kv
