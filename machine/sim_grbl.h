// The virtual GRBL machine: a two-axis GRBL 1.1 controller behind the SerialPort interface, with
// motion in virtual time (real time times a speed factor) by GRBL's motion model (max rates,
// acceleration, junction speeds, look-ahead over a 15-block planner queue), feed hold that
// brakes at the machine's acceleration, resume, soft reset, alarm, jogging, homing, feed
// override and GRBL's settings ("$$", "$110=..."). No spindle.
#pragma once

#include "motion_model.h"
#include "serial_port.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace kv {

inline constexpr const char* SIM_PORT = "SIM";
inline constexpr const char* SIM_NAME = "Virtuelna masina (simulacija)";
inline constexpr const char* BANNER = "Grbl 1.1h ['$' for help]";
inline constexpr double HOME_FEED = 1500.0;  // mm/min, the homing move
inline constexpr int PLANNER = 15;           // blocks that may wait behind the one in motion
inline constexpr int FEED_OV_MIN = 10;       // %, GRBL's feed override range
inline constexpr int FEED_OV_MAX = 200;

class SimSerial final : public SerialPort {
public:
    // The clock gives monotonic seconds; tests pass their own to step time by hand.
    using Clock = std::function<double()>;

    explicit SimSerial(double speed = 1.0, Clock clock = {});

    bool is_open() const override;
    std::size_t in_waiting() override;
    std::string read(std::size_t n) override;
    void write(const std::string& bytes) override;
    void close() override;

    double speed() const;
    void set_speed(double factor);  // motion under way goes on at the new rate
    MachineSettings settings() const;  // what "$110=" and the like have set

private:
    struct Vec {
        double x = 0.0, y = 0.0;  // mm
    };
    enum class Kind { move, jog, home, dwell };
    struct Block {
        Kind kind = Kind::move;
        Vec target;             // machine position, mm
        double feed = 0.0;      // mm/min, programmed (G0: the rate limit)
        double ux = 0.0, uy = 0.0;  // unit direction
        double rate_max = 0.0;  // mm/s: the direction's rate limit
        double accel = 0.0;     // mm/s²: the direction's acceleration
        double junction2 = 0.0; // mm²/s²: entry limit from the corner with the block before
        bool ok_after = false;  // "ok" when finished (homing only)
        bool overridable = false;  // a G1 move: the feed override applies
        double time = 0.0;      // dwell, virtual s
        Vec start;              // set when the block starts
        double done = 0.0;      // mm travelled, or s waited
        double len = 0.0;       // mm
    };

    // Everything below runs with mu_ held.
    void update();
    void parse_lines();  // while the planner has room
    void advance(double dt);
    bool brake(Block& b, double& dt);  // feed hold; false once the machine stands
    double exit2_of_current() const;   // the look-ahead's exit speed² of cur_
    double nominal(const Block& b) const;  // mm/s with the override and the rate limit
    void queue_motion(Block b);
    void handle_line(const std::string& raw);
    void system_command(const std::string& cmd);
    void write_setting(const std::string& cmd);
    void soft_reset();
    void jog_cancel();
    void send(const std::string& line);
    std::string report();  // clears ov_report_
    void feed_override(unsigned char byte);  // 0x90..0x94
    void set_feed_override(int percent);
    bool busy() const { return cur_.has_value() || !queue_.empty(); }
    bool braking() const { return hold_ && v_ > 0.0; }

    mutable std::mutex mu_;
    Clock clock_;
    bool is_open_ = true;
    double speed_ = 1.0;
    std::string rx_;  // received bytes not parsed yet
    std::string tx_;  // output not read yet
    Vec mpos_, wco_, plan_pos_;
    std::deque<Block> queue_;
    std::optional<Block> cur_;
    bool hold_ = false;
    double v_ = 0.0;      // mm/s, the speed now
    bool have_dir_ = false;  // the last queued move can join the next one at a corner
    double dir_x_ = 0.0, dir_y_ = 0.0;  // its unit direction
    MachineSettings settings_;
    std::map<int, double> table_;  // every setting "$$" lists
    bool alarm_ = false;
    bool absolute_ = true;
    int motion_ = 0;      // 0 for G0, 1 for G1
    double feed_ = 0.0;   // modal G1 feed, mm/min
    int feed_ov_ = 100;   // feed override, %
    bool ov_report_ = false;  // the next status report carries "Ov:"
    int wco_countdown_ = 0;   // reports until the next one carries "WCO:"; 0: the next one does
    double last_ = 0.0;   // clock at the last update, s
};

}  // namespace kv
