// GRBL's motion as the controller executes it: the settings that shape it (max rates $110/$111,
// accelerations $120/$121, junction deviation $11), the limits of one straight move, the speed
// allowed through the junction of two moves, the look-ahead over the planner's blocks and the
// trapezoidal speed profile of a move. The virtual machine moves by it and the job's remaining
// time is planned with it. Plain C++, no Qt.
#pragma once

#include <cstddef>
#include <string>

namespace kv {

// The settings of GRBL 1.1 that the motion depends on, with GRBL's defaults.
struct MachineSettings {
    double max_rate_x = 500.0;          // mm/min ($110)
    double max_rate_y = 500.0;          // mm/min ($111)
    double accel_x = 10.0;              // mm/s² ($120)
    double accel_y = 10.0;              // mm/s² ($121)
    double junction_deviation = 0.010;  // mm ($11)

    // Takes "$n=value" as GRBL would store it: false, and nothing changed, when n is not one of
    // the five above or the value is one GRBL refuses (rates and accelerations must be > 0,
    // the deviation >= 0).
    bool set(int n, double value);
    // The value of setting n, or NaN when n is not one of the five.
    double get(int n) const;
};

// One "$n=value" line of a "$$" answer ("$110=500.000", "$0=10 (step pulse, usec)"): false
// when the line is no setting.
bool parse_setting_line(const std::string& line, int& n, double& value);

// The limits of a straight move along the unit direction (ux, uy): each axis holds its own
// limit, so a diagonal may go faster than either axis alone.
struct MoveLimits {
    double rate = 0.0;   // mm/s
    double accel = 0.0;  // mm/s²
    int axis = 0;        // the axis that sets the rate: 0 for X, 1 for Y
};
MoveLimits move_limits(const MachineSettings& s, double ux, double uy);

// The highest speed squared (mm²/s²) at the junction from a move along the unit vector (ax, ay)
// into one along (bx, by), by the junction deviation model: the speed at which the centripetal
// acceleration on a circle that stays within $11 of the corner is the acceleration allowed in
// the direction of the change. Straight on is unlimited (a huge number); a reversal stops.
double junction_speed2(const MachineSettings& s, double ax, double ay, double bx, double by);

// A move as the planner holds it.
struct PlanBlock {
    double len = 0.0;         // mm
    double nominal = 0.0;     // mm/s: the programmed feed within the move's rate limit
    double accel = 0.0;       // mm/s²
    double max_entry2 = 0.0;  // mm²/s²: the junction limit with the block before; 0 after a stop
};

// The backward pass of the look-ahead: the highest speed squared at which blocks[0] may end so
// that every later block can still slow down to a stop at the end of blocks[n - 1], the last
// block the planner has. Each block's entry is its junction limit or what it can brake from.
double exit_speed2(const PlanBlock* blocks, std::size_t n);

// The speed profile of (the rest of) a move: from v0 towards the nominal speed at the block's
// acceleration, a cruise, and the braking to the exit speed v1. When v0 is too fast to reach the
// planned exit, it brakes all the way and v1 is what is left.
struct Profile {
    double len = 0.0;  // mm
    double accel = 0.0;  // mm/s²
    double v0 = 0.0, vc = 0.0, v1 = 0.0;  // mm/s: entry, cruise (or peak), exit
    double d1 = 0.0, d3 = 0.0;            // mm: first ramp (up or down to vc), last ramp (down)
    double time() const;                  // s for the whole length
    double time_at(double s) const;       // s to reach s mm (0..len)
    // The distance (mm) and speed (mm/s) after t seconds (t clamped to the profile's time).
    void at_time(double t, double& s, double& v) const;
};
// exit2: the planned exit speed squared; nominal and accel from the block. The look-ahead's
// forward pass lies in v0: a move starts at the speed the one before really reached, so a short
// move after a slow corner may end below its planned exit.
Profile make_profile(double len, double v0, double nominal, double accel, double exit2);
// A feed hold's braking within the len mm left of a move: from v0 down at accel, to a stop when
// that fits (v0²/(2·accel) mm), else to the speed left at the move's end. The profile's len is
// the distance braked.
Profile brake_profile(double len, double v0, double accel);

}  // namespace kv
