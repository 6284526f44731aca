// Continuing a stopped cut from where the wire stands: the point of the planned path nearest
// to the machine, found on the pass the job had reached, and the rest of the path from there.
#pragma once

#include "gcode.h"
#include "geometry.h"

#include <cstddef>
#include <optional>
#include <string>

namespace kv {

// How far the machine may stand from the path for a continuation to be offered (mm).
inline constexpr double RESUME_MAX_DIST = 2.0;
// Motion lines that GRBL may have answered but not yet moved: its planner holds 16 blocks,
// and the serial buffer a few more. The search for the wire starts this far back.
inline constexpr std::size_t RESUME_SLACK_LINES = 24;

struct ResumePoint {
    Point at;                 // mm, on the path
    std::size_t seg = 0;      // segment of the path that holds it
    std::size_t index = 0;    // the point lies on the span from points[index] to points[index + 1]
    double distance = 0.0;    // mm from the machine
};

// The program line (1-based, as in a text editor) of each raw point of path as make_gcode
// writes it with that start code, dwell and corner pauses: 0 for points that add no line.
std::vector<std::size_t> point_lines(const CutPath& path, const std::string& start_code, double dwell = 0.0,
                                     const CornerDwell& corners = {});

// The nearest point of the first pass that comes within RESUME_MAX_DIST of machine, searching
// from program line from_line (1-based; 0: the start) less RESUME_SLACK_LINES; lines is
// point_lines of the program that ran. Absent when no part of the path from there comes close.
std::optional<ResumePoint> find_resume(const CutPath& path, const Point& machine,
                                       const std::vector<std::size_t>& lines, std::size_t from_line = 0);

// The path from r.at to the end, kinds kept.
CutPath path_from(const CutPath& path, const ResumePoint& r);

// The corner pauses of path_from(path, r): corners with the loops that the rest enters
// part-way, so that each still pauses where it closes. Pass it with the rest of the path to
// point_lines, make_gcode and estimate_minutes.
CornerDwell corners_from(const CutPath& path, const ResumePoint& r, const CornerDwell& corners);

// The program that continues the cut: the header, a feed move to r.at (where the wire
// stands), the rest of the path and the end code; no start code and no dwell. Corners pause
// as corners_from gives them.
GcodeProgram resume_gcode(const CutPath& path, const ResumePoint& r, double feed, const std::string& end_code,
                          const CornerDwell& corners = {});

}  // namespace kv
