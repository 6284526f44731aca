// The GRBL link's end of a connection: waiting for the worker, closing the port at once or, for a
// caller that must not block (a window that closes), on a thread of its own once a STOP's pending
// soft reset has gone out.
#include "grbl.h"

#include <chrono>

namespace kv {

// Waits for a connection's worker. A worker that does not end within JOIN_WAIT keeps its
// thread and closes its own port when it ends, so the port is never released under it.
void Grbl::_retire(std::shared_ptr<Conn> c, bool wait_forever) {
    if (!c || !c->thread.joinable()) return;
    c->running = false;
    if (c->thread.get_id() == std::this_thread::get_id()) {
        // Called from a slot on the worker itself: it closes the port as it leaves.
        std::lock_guard<std::mutex> lk(c->m);
        c->close_on_exit = true;
        c->thread.detach();
        return;
    }
    bool ended;
    {
        std::unique_lock<std::mutex> lk(c->m);
        if (wait_forever) c->cv.wait(lk, [&] { return c->finished; });
        else c->cv.wait_for(lk, std::chrono::duration<double>(JOIN_WAIT), [&] { return c->finished; });
        ended = c->finished;
        if (!ended) c->close_on_exit = true;
    }
    if (ended) {
        c->thread.join();
        c->port->close();
    } else {
        _stale.push_back(std::move(c));
    }
}

void Grbl::close_port() {
    _join_closer();
    std::shared_ptr<Conn> c = std::move(_conn);
    _conn.reset();
    _close_now(std::move(c), false);
}

void Grbl::_join_closer() {
    if (_closer.joinable()) _closer.join();
}

void Grbl::close_port_async() {
    if (_closer.joinable()) {
        if (_closing) return;  // the close under way reports port_closed
        _closer.join();
    }
    std::shared_ptr<Conn> c = std::move(_conn);
    _conn.reset();
    _closing = true;
    _closer = std::thread([this, c]() mutable {
        {
            // The reset timers count themselves out without this mutex: poll as well as wait.
            std::unique_lock<std::mutex> lk(_stmx);
            while (!_dying && _timers_pending.load() > 0) _stcv.wait_for(lk, std::chrono::milliseconds(10));
        }
        _close_now(std::move(c), true);
        _closing = false;
        emit port_closed();
    });
}

// close_port's work on a connection taken from _conn. Off the GUI thread only with
// wait_forever: a worker that outlives the wait is kept in _stale, which is the GUI thread's.
void Grbl::_close_now(std::shared_ptr<Conn> c, bool wait_forever) {
    std::shared_ptr<SerialPort> p;
    {
        std::lock_guard<std::mutex> lk(_wlock);
        p = std::move(ser);
        ser.reset();
        _sim.reset();
        if (p) _bump_gen();
    }
    if (!p) {
        _retire(std::move(c), true);  // a lost connection's worker, already on its way out
        return;
    }
    _retire(std::move(c), wait_forever);
    _job_active = false;
    {
        std::lock_guard<std::mutex> lk(_stmx);
        _state = QStringLiteral("?");
    }
    emit connection_changed(false);
    emit log(QStringLiteral("Vrskata e prekinata."));
}

}  // namespace kv
