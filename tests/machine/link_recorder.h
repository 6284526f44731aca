// Test helpers for the machine tests: a recorder of the link's five signals (direct
// connections, so it needs no event loop and sees signals in the order they were emitted) and
// a wait with a deadline.
#pragma once

#include "grbl.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::test {

// One signal as it arrived: kind is "log", "status", "unknown" (a report without a work
// position), "progress", "job", "conn" or "closed" (close_port_async is done).
struct Event {
    std::string kind;
    QString text;      // log line, state word, job message
    double x = 0.0, y = 0.0;
    int a = 0, b = 0;  // progress sent/total; job ok and conn connected in a
};

// Declare it before the link it records, so that the link (and its threads) end first.
class Recorder {
public:
    void attach(Grbl& g) {
        QObject::connect(&g, &Grbl::log, &g, [this](const QString& t) { add({"log", t}); }, Qt::DirectConnection);
        QObject::connect(
            &g, &Grbl::status, &g,
            [this](const QString& s, double x, double y) { add({"status", s, x, y}); }, Qt::DirectConnection);
        QObject::connect(
            &g, &Grbl::status_unknown, &g, [this](const QString& s) { add({"unknown", s}); }, Qt::DirectConnection);
        QObject::connect(
            &g, &Grbl::progress, &g, [this](int s, int t) { add({"progress", {}, 0, 0, s, t}); },
            Qt::DirectConnection);
        QObject::connect(
            &g, &Grbl::job_finished, &g, [this](bool ok, const QString& m) { add({"job", m, 0, 0, ok ? 1 : 0}); },
            Qt::DirectConnection);
        QObject::connect(
            &g, &Grbl::connection_changed, &g, [this](bool c) { add({"conn", {}, 0, 0, c ? 1 : 0}); },
            Qt::DirectConnection);
        QObject::connect(&g, &Grbl::port_closed, &g, [this] { add({"closed", {}}); }, Qt::DirectConnection);
    }

    std::vector<Event> events() const {
        std::lock_guard<std::mutex> lk(mu_);
        return ev_;
    }

    // Waits until some recorded event satisfies pred; returns whether one did in time.
    bool wait_for(const std::function<bool(const Event&)>& pred, double seconds = 5.0) const {
        std::unique_lock<std::mutex> lk(mu_);
        return cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] {
            for (const Event& e : ev_)
                if (pred(e)) return true;
            return false;
        });
    }

    bool wait_log(const QString& text, double seconds = 5.0) const {
        return wait_for([&](const Event& e) { return e.kind == "log" && e.text == text; }, seconds);
    }
    bool wait_job(double seconds = 5.0) const {
        return wait_for([](const Event& e) { return e.kind == "job"; }, seconds);
    }

    int count(const std::string& kind) const {
        int n = 0;
        for (const Event& e : events()) n += e.kind == kind;
        return n;
    }
    bool has_log(const QString& text) const {
        for (const Event& e : events())
            if (e.kind == "log" && e.text == text) return true;
        return false;
    }
    bool has_log_prefix(const QString& prefix) const {
        for (const Event& e : events())
            if (e.kind == "log" && e.text.startsWith(prefix)) return true;
        return false;
    }
    // The first job_finished; kind is empty when none came.
    Event job() const {
        for (const Event& e : events())
            if (e.kind == "job") return e;
        return {};
    }

private:
    void add(Event e) {
        {
            std::lock_guard<std::mutex> lk(mu_);
            ev_.push_back(std::move(e));
        }
        cv_.notify_all();
    }

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Event> ev_;
};

// Polls cond every millisecond until it holds or the deadline passes.
inline bool eventually(const std::function<bool()>& cond, double seconds = 5.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(seconds));
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return cond();
}

}  // namespace kv::test
