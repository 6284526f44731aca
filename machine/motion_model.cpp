// GRBL's motion model: move limits, junction speeds, the look-ahead's backward pass and the
// trapezoidal profile. Speeds are mm/s and accelerations mm/s² throughout; the settings keep
// GRBL's own units (mm/min for rates).
#include "motion_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kv {
namespace {

constexpr double STRAIGHT2 = 1e30;   // mm²/s²: a junction that does not limit the speed
constexpr double MIN_SPEED = 1.0 / 60.0;  // mm/s: GRBL's slowest feed, 1 mm/min
constexpr double COS_LIMIT = 0.999999;    // beyond this a junction counts as straight or reversed

// A ramp of uniform acceleration from va to vb over d mm.
double ramp_time(double d, double va, double vb) { return d > 0.0 && va + vb > 0.0 ? 2.0 * d / (va + vb) : 0.0; }

}  // namespace

bool MachineSettings::set(int n, double value) {
    if (!std::isfinite(value)) return false;
    double* field = nullptr;
    switch (n) {
        case 110: field = &max_rate_x; break;
        case 111: field = &max_rate_y; break;
        case 120: field = &accel_x; break;
        case 121: field = &accel_y; break;
        case 11: field = &junction_deviation; break;
        default: return false;
    }
    if (n == 11 ? value < 0.0 : value <= 0.0) return false;
    *field = value;
    return true;
}

double MachineSettings::get(int n) const {
    switch (n) {
        case 110: return max_rate_x;
        case 111: return max_rate_y;
        case 120: return accel_x;
        case 121: return accel_y;
        case 11: return junction_deviation;
        default: return std::numeric_limits<double>::quiet_NaN();
    }
}

bool parse_setting_line(const std::string& line, int& n, double& value) {
    if (line.size() < 4 || line[0] != '$') return false;
    const char* p = line.data() + 1;
    const char* e = line.data() + line.size();
    auto r = std::from_chars(p, e, n);
    if (r.ec != std::errc() || r.ptr == e || *r.ptr != '=' || n < 0) return false;
    p = r.ptr + 1;
    const char* end = p;
    while (end != e && *end != ' ' && *end != '(') ++end;  // GRBL 0.9 adds "(meaning)"
    auto v = std::from_chars(p, end, value);
    return v.ec == std::errc() && v.ptr == end && std::isfinite(value);
}

MoveLimits move_limits(const MachineSettings& s, double ux, double uy) {
    MoveLimits m;
    const double inf = std::numeric_limits<double>::infinity();
    double rate = inf, accel = inf;
    const double u[2] = {std::fabs(ux), std::fabs(uy)};
    const double rates[2] = {s.max_rate_x / 60.0, s.max_rate_y / 60.0};
    const double accels[2] = {s.accel_x, s.accel_y};
    for (int i = 0; i < 2; ++i) {
        if (u[i] < 1e-12) continue;
        if (rates[i] / u[i] < rate) {
            rate = rates[i] / u[i];
            m.axis = i;
        }
        accel = std::min(accel, accels[i] / u[i]);
    }
    if (rate == inf) {  // no direction: the slower axis
        rate = std::min(rates[0], rates[1]);
        accel = std::min(accels[0], accels[1]);
        m.axis = rates[1] < rates[0] ? 1 : 0;
    }
    m.rate = rate;
    m.accel = accel;
    return m;
}

double junction_speed2(const MachineSettings& s, double ax, double ay, double bx, double by) {
    // theta is the angle between the reversed first move and the second: 180° straight on.
    const double cos_theta = -(ax * bx + ay * by);
    if (cos_theta > COS_LIMIT) return 0.0;         // a full reversal
    if (cos_theta < -COS_LIMIT) return STRAIGHT2;  // straight on
    // The acceleration allowed along the change of direction.
    double jx = bx - ax, jy = by - ay;
    const double jl = std::hypot(jx, jy);
    const double accel = move_limits(s, jx / jl, jy / jl).accel;
    const double sin_half = std::sqrt(0.5 * (1.0 - cos_theta));
    return std::max(0.0, accel * s.junction_deviation * sin_half / (1.0 - sin_half));
}

double exit_speed2(const PlanBlock* blocks, std::size_t n) {
    double e = 0.0;  // the last block the planner holds ends standing
    for (std::size_t k = n; k-- > 1;) e = std::min(blocks[k].max_entry2, e + 2.0 * blocks[k].accel * blocks[k].len);
    return e;
}

Profile make_profile(double len, double v0, double nominal, double accel, double exit2) {
    Profile p;
    p.len = std::max(len, 0.0);
    p.accel = std::max(accel, 1e-9);
    const double a2 = 2.0 * p.accel;
    const double vn = std::max(nominal, MIN_SPEED);
    v0 = std::max(v0, 0.0);
    const double v02 = v0 * v0, ve2 = std::clamp(exit2, 0.0, vn * vn);
    p.v0 = v0;
    if (v02 > ve2 + a2 * p.len) {
        // Too fast to reach the planned exit: brake all the way.
        p.vc = p.v1 = std::sqrt(std::max(0.0, v02 - a2 * p.len));
        p.d1 = p.len;
        return p;
    }
    p.vc = vn;
    p.v1 = std::sqrt(ve2);
    p.d1 = std::fabs(vn * vn - v02) / a2;
    p.d3 = (vn * vn - ve2) / a2;
    if (p.d1 + p.d3 > p.len) {
        if (v02 + a2 * p.len <= ve2) {  // not even the exit speed is reached: accelerate throughout
            p.vc = p.v1 = std::sqrt(v02 + a2 * p.len);
            p.d1 = p.len;
            p.d3 = 0.0;
        } else {  // a triangle: up to the peak where the braking to the exit begins
            const double vp2 = 0.5 * (v02 + ve2 + a2 * p.len);
            p.vc = std::sqrt(vp2);
            p.d1 = std::clamp((vp2 - v02) / a2, 0.0, p.len);
            p.d3 = p.len - p.d1;
        }
    }
    return p;
}

Profile brake_profile(double len, double v0, double accel) {
    Profile p;
    p.accel = std::max(accel, 1e-9);
    p.v0 = std::max(v0, 0.0);
    p.len = p.d1 = std::min(std::max(len, 0.0), p.v0 * p.v0 / (2.0 * p.accel));
    p.vc = p.v1 = std::sqrt(std::max(0.0, p.v0 * p.v0 - 2.0 * p.accel * p.len));
    return p;
}

double Profile::time() const {
    const double cruise = len - d1 - d3;
    return ramp_time(d1, v0, vc) + (cruise > 0.0 && vc > 0.0 ? cruise / vc : 0.0) + ramp_time(d3, vc, v1);
}

double Profile::time_at(double s) const {
    s = std::clamp(s, 0.0, len);
    if (s <= d1) {
        const double sign = vc >= v0 ? 1.0 : -1.0;
        const double v = std::sqrt(std::max(0.0, v0 * v0 + sign * 2.0 * accel * s));
        return ramp_time(s, v0, v);
    }
    const double t1 = ramp_time(d1, v0, vc);
    if (s <= len - d3) return t1 + (vc > 0.0 ? (s - d1) / vc : 0.0);
    const double x = s - (len - d3);
    const double v = std::sqrt(std::max(0.0, vc * vc - 2.0 * accel * x));
    return t1 + (vc > 0.0 ? (len - d3 - d1) / vc : 0.0) + ramp_time(x, vc, v);
}

void Profile::at_time(double t, double& s, double& v) const {
    const double t1 = ramp_time(d1, v0, vc);
    const double t2 = vc > 0.0 ? std::max(0.0, len - d1 - d3) / vc : 0.0;
    const double t3 = ramp_time(d3, vc, v1);
    if (t >= t1 + t2 + t3) {
        s = len;
        v = v1;
    } else if (t <= t1) {
        const double g = vc >= v0 ? accel : -accel;
        v = std::max(0.0, v0 + g * t);
        s = std::min(d1, (v0 + v) * 0.5 * t);
    } else if (t <= t1 + t2) {
        v = vc;
        s = d1 + vc * (t - t1);
    } else {
        const double tau = t - t1 - t2;
        v = std::max(0.0, vc - accel * tau);
        s = std::min(len, len - d3 + (vc + v) * 0.5 * tau);
    }
}

}  // namespace kv
