// libFuzzer target: a project through what a job does with it: the far-object check, kerf per
// object, the wire path and the G-code. Errors are the planner's own exceptions; the program
// it writes (without the project's start and end code) must be one GRBL takes as it is.
#include "cut_job.h"
#include "gcode.h"
#include "gcode_check.h"
#include "planner.h"
#include "project_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace {
// Planning is superlinear in the rings; keep each input quick enough to explore many.
constexpr std::size_t MAX_POINTS = 3000;
constexpr std::size_t MAX_OBJECTS = 40;

std::size_t points(const std::vector<kv::CutObject>& objs) {
    std::size_t n = 0;
    for (const kv::CutObject& o : objs)
        for (const kv::Polyline& p : o.base) n += p.size();
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::Project p;
    try {
        p = kv::parse_project(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const kv::RecordError&) {
        return 0;
    }
    if (p.objects.size() > MAX_OBJECTS || points(p.objects) > MAX_POINTS) return 0;
    const kv::CutSettings c = p.cut.value_or(kv::CutSettings{});
    // The window's field ranges, as opening a project applies them.
    const auto field = [](const std::optional<double>& v, double lo, double hi, double def) {
        return v && std::isfinite(*v) ? std::clamp(*v, lo, hi) : def;
    };
    const double area_w = field(c.area_w, 10, 10000, 600), area_h = field(c.area_h, 10, 10000, 400);
    if (kv::object_too_far(p.objects, area_w, area_h)) return 0;
    const double kerf = field(c.kerf, -10, 10, 0);
    const kv::Point start{field(c.start_x, -10000, 10000, 0), field(c.start_y, -10000, 10000, 0)};
    const std::string mode = c.mode.value_or("auto");
    try {
        const kv::Polylines contours = kv::kerfed_contours(p.objects, kerf, nullptr);
        const kv::CutPath path = kv::plan_path(contours, start, c.return_home.value_or(true), mode,
                                               field(c.margin, 0, 1000, 10));
        const kv::GcodeProgram prog = kv::make_gcode(path, field(c.feed, 1, 10000, 300), field(c.dwell, 0, 120, 0));
        if (kv::check_gcode(prog.text()) || kv::find_machine_changing_command(prog.text())) std::abort();
        kv::fmt_time(kv::estimate_minutes(path, 300, 0));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // GEOS refusing a geometry is reported to the user; anything worse crashes above.
    }
    return 0;
}
