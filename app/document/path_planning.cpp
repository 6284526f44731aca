// The planning step: kerf offsets with their reuse across moves, then the planner.
#include "path_planning.h"

#include "cut_job.h"
#include "planner.h"

#include <QThread>

#include <algorithm>
#include <iterator>

namespace kv {

int PathPlanning::default_threads() {
    // Qt counts the cores of the process's affinity mask: a pinned run gets no extra threads.
    return std::max(QThread::idealThreadCount(), 2);
}

PathPlanning::Contours PathPlanning::kerfed(const std::vector<const CutObject*>& objects, double kerf,
                                            const std::function<void(const std::string&)>& log) {
    vanished.clear();
    auto all = std::make_shared<Polylines>();
    if (kerf == 0.0) {
        _memo.clear();
        for (const CutObject* o : objects) {
            Polylines w = o->world();
            all->insert(all->end(), std::make_move_iterator(w.begin()), std::make_move_iterator(w.end()));
        }
        return all;
    }
    // An object keeps its memo while its shape stays: whole when the kerf is the same (moved
    // along if the object was), or its region when only the kerf changed where it lies. The
    // objects to offset (null entries for the rest) are offset together on several threads and
    // come back in object order.
    std::vector<std::optional<KerfMemo>> memo(objects.size());
    std::vector<const CutObject*> stale(objects.size(), nullptr);
    KerfBases regions(objects.size());
    bool any_stale = false;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const CutObject& o = *objects[k];
        std::optional<KerfMemo>* old = k < _memo.size() ? &_memo[k] : nullptr;
        if (old && *old && (*old)->sx == o.sx && (*old)->sy == o.sy && (*old)->rot == o.rot && (*old)->base == o.base) {
            memo[k] = std::move(*old);
            if (memo[k]->kerf == kerf) continue;
            if (memo[k]->x == o.x && memo[k]->y == o.y) regions[k] = memo[k]->region;
        }
        stale[k] = &o;
        any_stale = true;
    }
    std::vector<KerfedObject> fresh;
    if (any_stale) fresh = kerf_objects(stale, kerf, std::max(threads, 1), &regions);
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const CutObject& o = *objects[k];
        if (stale[k]) {
            KerfedObject& r = fresh[k];
            if (!r.error.empty()) {
                // Cut without kerf this time; tried (and reported) again on the next run.
                if (log) log(r.error);
                all->insert(all->end(), std::make_move_iterator(r.contours.begin()), std::make_move_iterator(r.contours.end()));
                memo[k].reset();
                continue;
            }
            if (!memo[k]) memo[k] = KerfMemo{o.base, o.sx, o.sy, o.rot, 0, 0, 0, {}, {}};
            KerfMemo& m = *memo[k];
            m.kerf = kerf;
            m.x = o.x;
            m.y = o.y;
            m.out = std::make_shared<const Polylines>(std::move(r.contours));
            m.region = std::move(r.base);
        }
        const KerfMemo& m = *memo[k];
        if (m.out->empty() && !o.base.empty()) vanished.push_back(k);
        if (m.x != o.x || m.y != o.y) {
            Polylines w = translated(*m.out, o.x - m.x, o.y - m.y);
            all->insert(all->end(), std::make_move_iterator(w.begin()), std::make_move_iterator(w.end()));
        } else if (objects.size() == 1) {
            all = nullptr;  // the memo's own contours below
        } else {
            all->insert(all->end(), m.out->begin(), m.out->end());
        }
    }
    _memo = std::move(memo);
    if (!all) return _memo[0]->out;
    return all;
}

CutPath PathPlanning::plan(const Polylines& contours, const PlanInput& in) const {
    if (planner) return planner(contours, in.start, in.return_home, in.mode, in.margin);
    return plan_path(contours, in.start, in.return_home, in.mode, in.margin);
}

}  // namespace kv
