// The planning step behind the live preview, without widgets: each object's world contours
// offset by the kerf (reusing the offset of an object that has only moved since the last run,
// and the kerf-free region of one that stayed while the kerf changed), then the planner. It
// knows no window, so it could run away from the GUI thread.
#pragma once

#include "cut_job.h"
#include "geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// The cut settings a planning run takes.
struct PlanInput {
    Point start;
    bool return_home = true;
    std::string mode;
    double margin = 0.0;  // mm
};

class PathPlanning {
public:
    using Planner = std::function<CutPath(const Polylines&, const Point&, bool, const std::string&, double)>;
    // The planner to run; empty means plan_path. Tests put a failing one in.
    Planner planner;
    // How many threads the kerf offsets of the changed objects share (the result does not
    // depend on it).
    int threads = default_threads();
    // The cores this process may run on (at least 2).
    static int default_threads();

    // The contours to plan: each object's world contours, offset by kerf (mm). A failed offset
    // is logged through log, the object cut without kerf, and tried again on the next run.
    // Never null; a lone object's kept offset is handed out as it is, not copied.
    using Contours = std::shared_ptr<const Polylines>;
    Contours kerfed(const std::vector<const CutObject*>& objects, double kerf,
                    const std::function<void(const std::string&)>& log);
    // After kerfed: the objects (indices into its list) that had contours and whose offset
    // left none, in order; the kerf ate them whole.
    std::vector<std::size_t> vanished;
    // The path for contours; throws what the planner throws.
    CutPath plan(const Polylines& contours, const PlanInput& in) const;
    // The next run reuses no offset: an export or a job get exactly what kolvena-cli would
    // write for the same objects and settings.
    void forget() { _memo.clear(); }

private:
    // An object's offset, kept while only its position changes (a drag): the offset of a moved
    // outline is the moved offset, up to rounding. Keyed by all else the offset depends on.
    // Its kerf-free region is kept too: while the object stays where it was offset, a new kerf
    // only offsets that region again (exactly what a fresh offset gives).
    struct KerfMemo {
        Polylines base;
        double sx = 1, sy = 1, rot = 0, kerf = 0;  // factors, degrees, mm
        double x = 0, y = 0;                       // mm, the placement it was computed at
        Contours out;                              // the offset world contours there
        std::shared_ptr<const KerfBase> region;    // of the world contours there; may be null
    };
    std::vector<std::optional<KerfMemo>> _memo;  // in object order, as of the last run
};

}  // namespace kv
