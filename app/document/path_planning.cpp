// The planning step: kerf offsets with their reuse across moves, then the planner.
#include "path_planning.h"

#include "cut_job.h"
#include "planner.h"

#include <iterator>

namespace kv {

Polylines PathPlanning::kerfed(const std::vector<const CutObject*>& objects, double kerf,
                               const std::function<void(const std::string&)>& log) {
    std::vector<std::optional<KerfMemo>> memo(objects.size());
    Polylines all;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const CutObject& o = *objects[k];
        Polylines w;
        const KerfMemo* m = k < _memo.size() && _memo[k] ? &*_memo[k] : nullptr;
        if (kerf == 0.0) {
            w = o.world();
        } else if (m && m->kerf == kerf && m->sx == o.sx && m->sy == o.sy && m->rot == o.rot && m->base == o.base) {
            w = (m->x == o.x && m->y == o.y) ? m->out : translated(m->out, o.x - m->x, o.y - m->y);
            memo[k] = std::move(_memo[k]);
        } else {
            bool failed = false;
            w = kerfed_contours({o}, kerf, [&log, &failed](const std::string& line) {
                failed = true;
                log(line);
            });
            // A failed offset is tried (and reported) again on the next run.
            if (!failed) memo[k] = KerfMemo{o.base, o.sx, o.sy, o.rot, kerf, o.x, o.y, w};
        }
        all.insert(all.end(), std::make_move_iterator(w.begin()), std::make_move_iterator(w.end()));
    }
    _memo = std::move(memo);
    return all;
}

CutPath PathPlanning::plan(const Polylines& contours, const PlanInput& in) const {
    if (planner) return planner(contours, in.start, in.return_home, in.mode, in.margin);
    return plan_path(contours, in.start, in.return_home, in.mode, in.margin);
}

}  // namespace kv
