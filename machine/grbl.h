// The GRBL link: opens a serial port (or the virtual machine), polls the machine's status from
// a worker thread, streams G-code one line per answer, sends the real-time bytes for feed hold,
// resume and soft reset, and reports back through five Qt signals.
#pragma once

#include "motion_model.h"
#include "serial_port.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kv {

class SimSerial;

// GRBL's real-time feed override commands (bytes 0x90-0x94). They act on cutting moves at once,
// between 10 % and 200 % of the programmed feed; rapids and jogs keep their own rate.
enum class FeedOverride : unsigned char {
    reset = 0x90,     // back to 100 %
    plus_10 = 0x91,
    minus_10 = 0x92,
    plus_1 = 0x93,
    minus_1 = 0x94,
};

class Grbl : public QObject {
    Q_OBJECT
public:
    // Timing of the link, in seconds.
    static constexpr double STATUS_PERIOD = 0.2;  // between status queries
    static constexpr double JOIN_WAIT = 1.0;      // close_port's wait for the worker
    static constexpr double RESET_MIN = 0.4;      // earliest soft reset after STOP's feed hold
    static constexpr double RESET_MAX = 5.0;      // latest, even if the machine still brakes
    // A received line longer than this (bytes, no line feed yet) is dropped.
    static constexpr std::size_t RX_LIMIT = 4096;

    explicit Grbl(QObject* parent = nullptr);
    ~Grbl() override;

    bool connected() const;
    bool job_active() const { return _job_active.load(); }
    // The running job is held by pause (until resume); false without a job.
    bool job_paused() const { return _job_active.load() && _job_paused.load(); }
    bool is_sim() const;
    // The machine state word of the last status report ("Idle", "Run", "Hold", ...), "?" when
    // not connected or before the first report.
    QString state() const;
    double sim_speed() const { return _sim_speed; }
    // A STOP's soft reset has not gone out yet.
    bool reset_pending() const { return _timers_pending.load() > 0; }
    // Whether the last report gave a work position. GRBL adds the work offset ("WCO:") only to
    // every 10th to 30th report, so after connecting and after every reset a report with only
    // "MPos" gives no work position until one carries the offset (or the machine reports "WPos").
    // Meanwhile status_unknown stands for status, and a display shows "X ? Y ?".
    bool position_known() const;
    // The last report shows the axes at rest: "Idle", "Alarm", "Check", a completed hold
    // ("Hold:0"), ... but not "Run", "Jog", "Home" or a hold still braking ("Hold:1"). False
    // before the first report. A position to continue a cut from is taken only then.
    bool at_rest() const;
    // The feed override in percent from the last report that carried "Ov:" (GRBL sends it now
    // and then and after every change); 100 on a new connection and after the machine restarts.
    int feed_percent() const;
    // The machine's rates, accelerations and junction deviation: read with "$$" once the first
    // status report shows the machine answering; GRBL's defaults until then. settings_known
    // tells whether the answer has come (a controller that refuses "$$" never gives one).
    MachineSettings machine_settings() const;
    bool settings_known() const;

    // The system's serial ports as (device, description), then the virtual machine.
    static std::vector<std::pair<QString, QString>> list_ports();

    void set_sim_speed(double factor);
    // Throws PortError when a real port cannot be opened; the link then stays disconnected.
    void open_port(const QString& port, int baud);
    // Opens the connection on a port made elsewhere (open_port's second half; tests use it for
    // scripted ports).
    void attach(std::shared_ptr<SerialPort> port, const QString& name, int baud);
    void close_port();
    // Closes without blocking the caller: a STOP's soft reset still pending goes out by its
    // deadline first (at most RESET_MAX after the STOP), then the port is closed on a thread of
    // the link's own and port_closed follows (after connection_changed false, when a port was
    // open). A window calls this on close and ends the process on port_closed; destroying the
    // link before then gives up a reset still pending.
    void close_port_async();
    void send(const QString& line);
    void realtime(const QByteArray& bytes);
    void pause();
    void resume();
    // Sends one feed override byte; the new percentage comes back with a later status report.
    void feed_override(FeedOverride step);
    void start_job(const QStringList& lines);
    void stop_job();

signals:
    void log(const QString& text);
    // A report that gave the work position (x, y in mm); never machine coordinates taken for it.
    void status(const QString& state, double x, double y);
    void progress(int sent, int total);
    void job_finished(bool ok, const QString& message);
    void connection_changed(bool connected);
    // A status report was parsed that gave no work position (the offset is not known yet, or the
    // report had no position field): the state is current, the position is "X ? Y ?".
    void status_unknown(const QString& state);
    // GRBL's answer to a line sent with send(): "ok" or the "error:N" line. (The link logs error
    // answers itself but not "ok"; a caller that sends lines one by one waits for this.)
    void answered(const QString& reply);
    // close_port_async has finished: the port is closed and the link may be destroyed.
    void port_closed();

private:
    // One open connection: its port, its worker and the hand-over when the worker is slow to end.
    struct Conn {
        std::shared_ptr<SerialPort> port;
        std::atomic<bool> running{true};
        std::thread thread;
        std::mutex m;
        std::condition_variable cv;
        bool finished = false;       // under m
        bool close_on_exit = false;  // under m: close_port gave up waiting, the worker closes
    };
    struct ResetTimer {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void _write(Conn& c, const std::string& bytes);        // the worker's writes; throws
    bool _realtime(const std::string& bytes, std::uint64_t gen);  // logs its own failure
    void _clear_manual();
    void _abort(const QString& message);
    void _log_code(const QString& line);
    void _loop(std::shared_ptr<Conn> c);
    void _receive(std::string& buf, bool& discarding, const std::string& data);
    void _handle(const QString& line);
    void _parse_status(const QString& line);
    bool _take_setting(const QString& line);  // a "$n=value" line; true when it is not logged
    void _check_job_end();
    void _reset_timer(std::uint64_t gen, std::uint64_t seq, double t0);
    void _retire(std::shared_ptr<Conn> c, bool wait_forever);
    void _reap_timers(bool all);
    void _bump_gen();
    void _join_closer();
    void _close_now(std::shared_ptr<Conn> c, bool wait_forever);

    // Port: set and dropped under _wlock, as is every write.
    mutable std::mutex _wlock;
    std::shared_ptr<SerialPort> ser;
    std::shared_ptr<SimSerial> _sim;
    std::atomic<std::uint64_t> _gen{0};  // changes whenever the port is set or dropped

    // GUI thread only.
    std::shared_ptr<Conn> _conn;
    std::vector<std::shared_ptr<Conn>> _stale;  // workers that outlived close_port's wait
    double _sim_speed = 1.0;
    std::thread _closer;  // close_port_async's thread
    std::atomic<bool> _closing{false};

    std::mutex _mmx;  // the manual queue
    std::deque<QString> _manual;

    std::mutex _jmx;  // the job list and its index; no signal is emitted while it is held
    QStringList _job;
    int _job_idx = 0;
    std::atomic<bool> _job_active{false};
    std::atomic<bool> _job_paused{false};  // pause sent and no resume since, GUI thread writes
    std::atomic<bool> _job_all_sent{false};
    std::atomic<bool> _status_after_last{false};
    std::atomic<bool> _waiting_ok{false};
    std::atomic<bool> _manual_in_flight{false};  // the line in flight came from the manual queue
    bool _ask_settings = false;  // guarded by _mmx: the link's own "$$" waits to go out
    // An aborted job's feed hold is in force: STOP then only has to reset (a second "!" would be
    // the hold twice). Cleared by a resume, a reset, the machine restarting, or a report after
    // the hold that shows the machine was not held after all.
    std::atomic<bool> _held{false};

    // The last status report; reset timers wait on _stcv for reports and for cancellation.
    mutable std::mutex _stmx;
    std::condition_variable _stcv;
    QString _state = QStringLiteral("?");
    QString _state_full;         // with its sub-state, as in "Hold:1"
    std::uint64_t _status_seq = 0;  // reports parsed so far
    double _wco_x = 0.0, _wco_y = 0.0;  // mm
    bool _wco_known = false;            // a report since connecting or the last reset carried WCO
    bool _pos_known = false;            // the last report gave a work position
    int _feed_ov = 100;                 // percent
    double _held_at = 0.0;              // s, monotonic: when the abort's hold went out
    MachineSettings _machine;
    enum class SettingsRead { none, asked, reading, known } _settings = SettingsRead::none;
    bool _dying = false;

    std::mutex _tmx;  // the reset timer threads
    std::vector<ResetTimer> _timers;
    std::atomic<int> _timers_pending{0};
    std::atomic<std::uint64_t> _reset_gen{0};  // the port generation of the last armed reset
};

}  // namespace kv
