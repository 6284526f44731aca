// The planning thread: one request at a time, the newest wins.
#include "plan_worker.h"

#include "parallel.h"

#include <QMetaObject>

#include <exception>

namespace kv {

// Runs plans on one long-lived thread fed through a single slot: submit overwrites the slot, _loop
// empties it, calls run without the lock and posts the outcome to this object's event loop. All
// the shared state is guarded by _m, and _latest decides whether an outcome still counts, both
// before posting and again at delivery.
PlanWorker::PlanWorker(std::function<void(PlanOutcome)> done, QObject* parent)
    : QObject(parent), _done(std::move(done)), _thread([this] { _loop(); }) {}

// Joining waits out a plan already running; with _latest at 0 its outcome is not posted to the
// dying object.
PlanWorker::~PlanWorker() {
    {
        std::lock_guard<std::mutex> lock(_m);
        _quit = true;
        _queued.reset();
        _latest = 0;
    }
    _cv.notify_all();
    _thread.join();
}

std::uint64_t PlanWorker::submit(PlanRequest req) {
    std::uint64_t id;
    {
        std::lock_guard<std::mutex> lock(_m);
        // Ids start at 1, which leaves 0 free to mean that no outcome is wanted.
        id = ++_next;
        _queued = std::move(req);
        _queued_id = id;
        _latest = id;
    }
    _cv.notify_all();
    return id;
}

void PlanWorker::drop() {
    std::lock_guard<std::mutex> lock(_m);
    _queued.reset();
    _latest = 0;
}

bool PlanWorker::busy() const {
    std::lock_guard<std::mutex> lock(_m);
    return _latest != 0;
}

void PlanWorker::wait_idle() {
    std::unique_lock<std::mutex> lock(_m);
    _queued.reset();
    // Also cancels an outcome already posted but not yet delivered.
    _latest = 0;
    _cv.wait(lock, [this] { return !_running; });
}

PlanOutcome PlanWorker::run(PathPlanning& planning, const PlanRequest& req) {
    PlanOutcome out;
    planning.planner = req.planner;
    planning.threads = req.threads;
    std::vector<const CutObject*> objects;
    objects.reserve(req.objects.size());
    for (const CutObject& o : req.objects) objects.push_back(&o);
    out.contours = planning.kerfed(objects, req.kerf, [&out](const std::string& line) { out.log.push_back(line); });
    for (std::size_t k : planning.vanished) out.vanished.push_back(req.objects[k].name);
    // With nothing to cut the planner is not called: the path stays empty and failed stays false.
    if (out.contours->empty()) return out;
    try {
        out.path = planning.plan(*out.contours, req.in);
    } catch (const std::exception& e) {
        out.failed = true;
        out.error = e.what();
        return out;
    }
    // The crossings and the drawing need only the path and the contours: side by side.
    parallel_for(2, req.threads, [&](std::size_t step) {
        if (step == 0)
            out.crossings = lead_crossings(out.path, *out.contours);
        else
            out.drawing = path_drawing(out.path, req.area_w, req.area_h);
    });
    return out;
}

void PlanWorker::_loop() {
    std::unique_lock<std::mutex> lock(_m);
    for (;;) {
        _cv.wait(lock, [this] { return _quit || _queued; });
        if (_quit) return;
        PlanRequest req = std::move(*_queued);
        const std::uint64_t id = _queued_id;
        _queued.reset();
        _running = true;
        lock.unlock();
        PlanOutcome out = run(_planning, req);
        out.id = id;
        lock.lock();
        _running = false;
        _cv.notify_all();
        // If 4 is submitted while 3 runs, _latest is 4, so 3 ends here and the loop takes 4.
        if (_latest != id) continue;  // superseded or dropped while it ran
        // Handed over on this object's thread; a drop or a newer request meanwhile wins.
        QMetaObject::invokeMethod(this, [this, o = std::move(out)]() mutable {
            {
                std::lock_guard<std::mutex> guard(_m);
                if (_latest != o.id) return;
                // Cleared before _done, and the lock released, so the callback sees busy() false
                // and can submit again without deadlock.
                _latest = 0;
            }
            _done(std::move(o));
        }, Qt::QueuedConnection);
    }
}

}  // namespace kv
