// The preview's planning step on a thread of its own, so that a plan of seconds never freezes
// the window: the newest request supersedes every older one (an older plan still running
// finishes, and its result is dropped), and only the newest result reaches the GUI thread.
#pragma once

#include "lead_crossing.h"
#include "path_drawing.h"
#include "path_planning.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kv {

// What one run plans: copies of the objects (the document may change meanwhile) and settings.
struct PlanRequest {
    std::vector<CutObject> objects;
    double kerf = 0.0;  // mm
    PlanInput in;
    PathPlanning::Planner planner;  // empty: plan_path
    int threads = 2;                // for the kerf offsets and the steps after the plan
    double area_w = 0.0, area_h = 0.0;  // mm, the work area the drawing is checked against
};

// What one run gives: the kerfed contours, the path, or why planning failed.
struct PlanOutcome {
    std::uint64_t id = 0;
    PathPlanning::Contours contours;    // the contours planned (shared with the kerf memo)
    CutPath path;
    bool failed = false;
    std::string error;              // the planner's message when failed
    std::vector<std::string> log;   // the kerf failures, for the console
    std::vector<std::string> vanished;  // names of the objects the kerf left without contours
    LeadCrossings crossings;            // of path through the other pieces of contours
    PathDrawing drawing;                // of path, on the request's area
};

class PlanWorker : public QObject {
    Q_OBJECT
public:
    // done is called on this object's thread with the newest outcome. The thread keeps a
    // planning step of its own, so its kerf reuse follows the requests it ran.
    explicit PlanWorker(std::function<void(PlanOutcome)> done, QObject* parent = nullptr);
    ~PlanWorker() override;

    // Queues req in place of any request not yet started; returns its id.
    std::uint64_t submit(PlanRequest req);
    // Drops every result still to come: a plan made elsewhere is newer than all of them.
    void drop();
    // True from submit until its outcome is handed over or dropped.
    bool busy() const;
    // Blocks until the thread runs nothing (the running plan finishes; queued ones are dropped).
    void wait_idle();

    // Runs one request on the calling thread with planning (its planner and threads set from
    // req): the same step the worker thread runs.
    static PlanOutcome run(PathPlanning& planning, const PlanRequest& req);

private:
    void _loop();

    PathPlanning _planning;  // the thread's own
    std::function<void(PlanOutcome)> _done;
    mutable std::mutex _m;
    std::condition_variable _cv;
    std::optional<PlanRequest> _queued;
    std::uint64_t _queued_id = 0;
    std::uint64_t _latest = 0;  // the id whose outcome is wanted; 0 after drop
    std::uint64_t _next = 0;
    bool _running = false;
    bool _quit = false;
    std::thread _thread;  // last: started when everything above is ready
};

}  // namespace kv
