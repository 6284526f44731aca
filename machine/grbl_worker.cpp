// The GRBL link's worker, one thread per connection: it queries the status, sends the next line
// when the one before is answered, and cuts what the port gives into lines for the handler.
#include "grbl.h"

#include "grbl_clock.h"
#include "sim_grbl.h"

#include <limits>

namespace kv {
namespace {

using link_clock::now_s;

std::string to_ascii(const QString& s) {
    std::string out;
    out.reserve(static_cast<std::size_t>(s.size()) + 1);
    for (QChar c : s)
        if (c.unicode() < 0x80) out += static_cast<char>(c.unicode());
    return out;
}

QString from_ascii(const std::string& bytes) {
    std::string kept;
    kept.reserve(bytes.size());
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x80) kept += c;
    return QString::fromLatin1(kept.data(), static_cast<int>(kept.size())).trimmed();
}

}  // namespace

void Grbl::_write(Conn& c, const std::string& bytes) {
    std::lock_guard<std::mutex> lk(_wlock);
    if (ser != c.port) return;  // closed or replaced: this worker writes nothing more
    c.port->write(bytes);
}

// The next line to go out, when there is one: a job's line, else the link's own "$$", else
// the oldest line typed. One line is in flight at a time; its answer clears _waiting_ok.
void Grbl::_send_next(Conn& c) {
    QString line;
    std::string job_bytes;  // a job's line goes out as the job holds it
    bool have = false, from_job = false, own = false;
    int sent = 0, total = 0;
    if (_job_active) {
        std::lock_guard<std::mutex> lk(_jmx);
        if (_job_active && _job_idx < _job->size()) {
            job_bytes = _job->ascii(_job_idx++);
            sent = _job_idx;
            total = _job->size();
            have = from_job = true;
        }
    } else {
        std::lock_guard<std::mutex> lk(_mmx);
        if (_ask_settings) {  // the link's own question, before any line of the user's
            _ask_settings = false;
            line = QStringLiteral("$$");
            have = own = true;
        } else if (!_manual.empty()) {
            line = _manual.front();
            _manual.pop_front();
            have = true;
        }
    }
    if (have) {
        if (from_job) emit progress(sent, total);
        else if (!own) emit log(QStringLiteral("> ") + line);
        _manual_in_flight = !from_job && !own;
        _waiting_ok = true;
        _write(c, (from_job ? job_bytes : to_ascii(line)) + "\n");
    }
}

// The worker's connection broke: the link lets go of the port, unless close_port took it first.
void Grbl::_lost(Conn& c) {
    bool mine;
    {
        std::lock_guard<std::mutex> lk(_wlock);
        mine = ser == c.port;
        if (mine) {
            ser.reset();
            _sim.reset();
            _bump_gen();
        }
    }
    // When close_port took the port first, it reports the end of the connection.
    if (mine) {
        if (_job_active.exchange(false))
            emit job_finished(false, QStringLiteral("Vrskata so masinata e izgubena!"));
        c.port->close();
        {
            std::lock_guard<std::mutex> lk(_stmx);
            _state = QStringLiteral("?");
        }
        emit connection_changed(false);
    }
}

void Grbl::_loop(std::shared_ptr<Conn> c) {
    std::string buf;
    bool discarding = false;
    double last_query = -std::numeric_limits<double>::infinity();
    bool lost = false;
    constexpr std::size_t READ_MAX = 65536;  // bytes per read, so one read cannot flood memory
    while (c->running) {
        try {
            double t = now_s();
            if (t - last_query >= STATUS_PERIOD) {
                _write(*c, "?");
                last_query = t;
            }
            // A worker that close_port gave up on must not take lines of the next connection.
            if (!_waiting_ok && c->running) _send_next(*c);
            std::size_t n = c->port->in_waiting();
            std::string data = c->port->read(n == 0 ? 1 : std::min(n, READ_MAX));
            if (!c->running) break;
            _receive(buf, discarding, data);
            _check_job_end();
        } catch (const PortError& e) {
            // The program's words first; the port library's own text stays in the log after it.
            emit log(QStringLiteral("Vrskata e izgubena: %1").arg(QString::fromLocal8Bit(e.what())));
            if (!e.detail().empty() && e.detail() != e.what())
                emit log(QStringLiteral("  Poraka od portot: %1").arg(QString::fromLocal8Bit(e.detail().c_str())));
            lost = true;
            break;
        } catch (const std::exception& e) {
            emit log(QStringLiteral("Greska: %1").arg(QString::fromLocal8Bit(e.what())));
        }
    }
    if (lost) _lost(*c);
    bool close_it;
    {
        std::lock_guard<std::mutex> lk(c->m);
        c->finished = true;
        close_it = c->close_on_exit;
    }
    c->cv.notify_all();
    if (close_it) c->port->close();
}

// Cuts received bytes into lines at each line feed. A peer that sends no line feed cannot grow
// the buffer past RX_LIMIT: the overlong line is dropped up to its line feed, logged once.
void Grbl::_receive(std::string& buf, bool& discarding, const std::string& data) {
    std::size_t from = 0;
    if (discarding) {
        std::size_t lf = data.find('\n');
        if (lf == std::string::npos) return;
        discarding = false;
        from = lf + 1;
    }
    buf.append(data, from, std::string::npos);
    std::size_t lf;
    while ((lf = buf.find('\n')) != std::string::npos) {
        std::string line = buf.substr(0, lf);
        buf.erase(0, lf + 1);
        _handle(from_ascii(line));
    }
    if (buf.size() > RX_LIMIT) {
        buf.clear();
        discarding = true;
        emit log(QStringLiteral("Greska: primena linija podolga od %1 bajti, otfrlena.").arg(RX_LIMIT));
    }
}

}  // namespace kv
