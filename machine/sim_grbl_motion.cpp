// The virtual machine's motion: each move's speed along GRBL's trapezoid, its exit planned over
// the moves waiting behind it, corners joined at their junction speed, and the feed hold's
// braking. Runs with the machine's mutex held, as every SimSerial member below does.
#include "sim_grbl.h"

#include <algorithm>
#include <cmath>

namespace kv {

double SimSerial::nominal(const Block& b) const {
    double f = b.feed;  // mm/min
    if (b.kind == Kind::move && b.overridable) f = f * feed_ov_ / 100.0;
    double v = std::max(f, 1.0) / 60.0;
    return b.kind == Kind::home ? v : std::min(v, b.rate_max);
}

// The look-ahead over the blocks GRBL's planner would hold with cur_: the waiting moves of the
// same kind, up to a dwell or the homing move, after which the machine stands.
double SimSerial::exit2_of_current() const {
    PlanBlock win[PLANNER + 1];
    std::size_t n = 0;
    const Block* prev = &*cur_;
    win[n++] = {};
    if (cur_->kind == Kind::move || cur_->kind == Kind::jog) {
        for (const Block& b : queue_) {
            if (b.kind != cur_->kind || n > static_cast<std::size_t>(PLANNER)) break;
            double vp = nominal(*prev), vb = nominal(b);
            win[n++] = {b.len, vb, b.accel, std::min({b.junction2, vp * vp, vb * vb})};
            prev = &b;
        }
    }
    return exit_speed2(win, n);
}

// Brakes the current move at its acceleration; the braking goes on into the next move when
// it does not fit. False when the machine stands: the hold is complete.
bool SimSerial::brake(Block& b, double& dt) {
    if (v_ <= 0.0) return false;
    const Profile p = brake_profile(b.len - b.done, v_, b.accel);
    const double t = p.time();
    if (t > dt) {
        double s = 0.0, v = 0.0;
        p.at_time(dt, s, v);
        b.done = std::min(b.len, b.done + s);
        v_ = v;
        dt = 0.0;
        return true;
    }
    b.done = std::min(b.len, b.done + p.len);
    v_ = p.v1;  // 0: stopped within the move; else at its end, still braking
    dt = v_ > 0.0 ? dt - t : 0.0;
    return true;
}

void SimSerial::advance(double dt) {
    while (dt > 0.0) {
        if (!cur_) {
            if (queue_.empty() || (hold_ && v_ <= 0.0)) {
                v_ = 0.0;
                return;
            }
            cur_ = queue_.front();
            queue_.pop_front();
            cur_->start = mpos_;
            cur_->done = 0.0;
            if (cur_->kind != Kind::dwell) cur_->len = std::hypot(cur_->target.x - mpos_.x, cur_->target.y - mpos_.y);
            parse_lines();  // the place it freed
        }
        Block& b = *cur_;
        bool finished = false;
        if (b.kind == Kind::dwell) {
            if (hold_) return;  // the time on hold is not made up
            double use = std::min(b.time - b.done, dt);
            if (use > 0.0) {
                b.done += use;
                dt -= use;
            }
            finished = b.done >= b.time - 1e-9;
        } else {
            if (hold_) {
                if (!brake(b, dt)) return;
            } else {
                const Profile p = make_profile(b.len - b.done, v_, nominal(b), b.accel, exit2_of_current());
                const double t = p.time();
                double s = p.len, v = p.v1;
                if (t > dt) p.at_time(dt, s, v);
                dt = t > dt ? 0.0 : dt - t;
                b.done = std::min(b.len, b.done + s);
                v_ = v;
            }
            finished = b.done >= b.len - 1e-9;
            if (b.len > 0.0 && !finished) {
                double f = b.done / b.len;
                mpos_ = {b.start.x + (b.target.x - b.start.x) * f, b.start.y + (b.target.y - b.start.y) * f};
            } else {
                mpos_ = b.target;
            }
        }
        if (finished) {
            bool ok = b.ok_after;
            const bool barrier = b.kind == Kind::home || b.kind == Kind::dwell;
            cur_.reset();
            if (barrier || queue_.empty() || queue_.front().kind == Kind::dwell) v_ = 0.0;
            if (ok) send("ok");
        }
    }
}

void SimSerial::queue_motion(Block b) {
    const double len = std::hypot(b.target.x - plan_pos_.x, b.target.y - plan_pos_.y);
    if (len < 1e-9 && b.kind != Kind::home) return;  // GRBL plans no block without steps
    b.ux = len > 0.0 ? (b.target.x - plan_pos_.x) / len : 0.0;
    b.uy = len > 0.0 ? (b.target.y - plan_pos_.y) / len : 0.0;
    b.len = len;
    const MoveLimits lim = move_limits(settings_, b.ux, b.uy);
    b.rate_max = lim.rate;
    b.accel = lim.accel;
    if (b.kind == Kind::move && !b.overridable) b.feed = lim.rate * 60.0;  // G0 runs at the limit
    // From a standing machine, or after a dwell or homing, a block starts from rest.
    const bool joins = have_dir_ && busy() && (queue_.empty() ? cur_->kind : queue_.back().kind) == b.kind;
    b.junction2 = joins ? junction_speed2(settings_, dir_x_, dir_y_, b.ux, b.uy) : 0.0;
    have_dir_ = b.kind == Kind::move || b.kind == Kind::jog;
    dir_x_ = b.ux;
    dir_y_ = b.uy;
    queue_.push_back(b);
    plan_pos_ = b.target;
}

}  // namespace kv
