// The virtual GRBL machine. Each port call takes the machine's mutex for its whole length,
// except for the 10 ms sleep of read, so the link's three writing threads and its reader
// always see one consistent machine.
#include "sim_grbl.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <thread>
#include <vector>

namespace kv {
namespace {

double steady_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && is_space(s[a])) ++a;
    while (b > a && is_space(s[b - 1])) --b;
    return s.substr(a, b - a);
}

std::string ascii_only(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x80) out += c;
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number after a word letter: optional whitespace, optional sign, then digits with an
// optional point and more digits, or a point and digits. Returns the end, or npos. A number
// GRBL's single-precision float cannot hold (400 digits, say) sets bad: GRBL answers error:2.
std::size_t scan_number(const std::string& s, std::size_t i, double& value, bool& bad) {
    while (i < s.size() && is_space(s[i])) ++i;
    std::size_t b = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    bool int_part = i > digits;
    if (i < s.size() && s[i] == '.') {
        std::size_t frac = i + 1;
        std::size_t j = frac;
        while (j < s.size() && is_digit(s[j])) ++j;
        if (int_part || j > frac) i = j;
    }
    if (!int_part && (i == digits || s[digits] != '.')) return std::string::npos;
    // from_chars: locale-free (the window's C locale may use a decimal comma) and no leading '+'.
    std::size_t from = s[b] == '+' ? b + 1 : b;
    auto r = std::from_chars(s.data() + from, s.data() + i, value);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large, or so small that it is 0 (no exponents here, so a nonzero digit before
        // the point means too large).
        bool large = false;
        for (std::size_t k = from; k < i && s[k] != '.'; ++k) large = large || (s[k] >= '1' && s[k] <= '9');
        if (large) bad = true;
        else value = 0.0;
    } else if (r.ec != std::errc()) {
        value = 0.0;
    }
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) bad = true;
    if (bad) value = 0.0;
    return i;
}

struct Word {
    char letter;
    double value;
};

// Every letter-and-number word of an upper-case line, in order; other characters are skipped.
// bad is set when a number is out of range.
std::vector<Word> scan_words(const std::string& s, bool& bad) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') {
            double v = 0.0;
            std::size_t end = scan_number(s, i + 1, v, bad);
            if (end != std::string::npos) {
                words.push_back({c, v});
                i = end;
                continue;
            }
        }
        ++i;
    }
    return words;
}

std::string strip_comments(const std::string& line) {
    std::string out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '(') {
            std::size_t close = line.find(')', i);
            if (close != std::string::npos) {
                i = close + 1;
                continue;
            }
        }
        out += line[i++];
    }
    std::size_t semi = out.find(';');
    if (semi != std::string::npos) out.erase(semi);
    out = trim(out);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string fmt3(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// GRBL 1.1's settings as "$$" lists them, with its default values; homing ($22) is on, since
// this machine homes.
constexpr std::pair<int, double> DEFAULT_SETTINGS[] = {
    {0, 10},     {1, 25},       {2, 0},        {3, 0},        {4, 0},        {5, 0},        {6, 0},
    {10, 1},     {11, 0.010},   {12, 0.002},   {13, 0},       {20, 0},       {21, 0},       {22, 1},
    {23, 0},     {24, 25.0},    {25, 500.0},   {26, 250},     {27, 1.0},     {30, 1000},    {31, 0},
    {32, 0},     {100, 250.0},  {101, 250.0},  {102, 250.0},  {110, 500.0},  {111, 500.0},  {112, 500.0},
    {120, 10.0}, {121, 10.0},   {122, 10.0},   {130, 200.0},  {131, 200.0},  {132, 200.0}};

// The settings GRBL stores as whole numbers (masks, flags, times in ms or us).
bool integer_setting(int n) { return n < 10 || (n >= 10 && n <= 32 && n != 11 && n != 12 && n != 24 && n != 25 && n != 27); }

}  // namespace

SimSerial::SimSerial(double speed, Clock clock)
    : clock_(clock ? std::move(clock) : Clock(steady_seconds)), speed_(std::isfinite(speed) && speed > 0.0 ? speed : 1.0) {
    last_ = clock_();
    for (const auto& [n, v] : DEFAULT_SETTINGS) {
        table_[n] = v;
        settings_.set(n, v);
    }
    send(BANNER);
}

MachineSettings SimSerial::settings() const {
    std::lock_guard<std::mutex> lk(mu_);
    return settings_;
}

bool SimSerial::is_open() const {
    std::lock_guard<std::mutex> lk(mu_);
    return is_open_;
}

void SimSerial::close() {
    std::lock_guard<std::mutex> lk(mu_);
    is_open_ = false;
}

double SimSerial::speed() const {
    std::lock_guard<std::mutex> lk(mu_);
    return speed_;
}

void SimSerial::set_speed(double factor) {
    std::lock_guard<std::mutex> lk(mu_);
    update();  // the time so far still runs at the old rate
    if (std::isfinite(factor) && factor > 0.0) speed_ = factor;  // never a NaN into the motion
}

std::size_t SimSerial::in_waiting() {
    std::lock_guard<std::mutex> lk(mu_);
    update();
    return tx_.size();
}

std::string SimSerial::read(std::size_t n) {
    std::unique_lock<std::mutex> lk(mu_);
    update();
    if (tx_.empty()) {
        // The host's worker waits here; the link's other threads must get the machine meanwhile.
        lk.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        lk.lock();
        update();
    }
    std::string out = tx_.substr(0, n);
    tx_.erase(0, out.size());
    return out;
}

void SimSerial::write(const std::string& bytes) {
    std::lock_guard<std::mutex> lk(mu_);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        switch (b) {
            case '?': tx_ += report() + "\r\n"; break;
            case '!':
                if (busy()) hold_ = true;
                break;
            case '~':
                if (!braking()) hold_ = false;  // GRBL resumes only a completed hold
                break;
            case 0x18: soft_reset(); break;
            case 0x85: jog_cancel(); break;
            case 0x90:
            case 0x91:
            case 0x92:
            case 0x93:
            case 0x94: feed_override(b); break;
            default: rx_ += ch;
        }
    }
    update();
}

void SimSerial::send(const std::string& line) { tx_ += line + "\r\n"; }

void SimSerial::update() {
    double now = clock_();
    double dt = (now - last_) * speed_;
    last_ = now;
    parse_lines();
    advance(dt);
}

void SimSerial::parse_lines() {
    std::size_t lf;
    while ((lf = rx_.find('\n')) != std::string::npos && queue_.size() < static_cast<std::size_t>(PLANNER)) {
        std::string line = trim(ascii_only(rx_.substr(0, lf)));
        rx_.erase(0, lf + 1);
        handle_line(line);
    }
}

void SimSerial::handle_line(const std::string& raw) {
    std::string line = strip_comments(raw);
    if (line.empty()) return send("ok");
    if (line[0] == '$') return system_command(line);
    if (alarm_) return send("error:9");

    bool bad = false;
    std::vector<Word> words = scan_words(line, bad);
    if (bad) return send("error:2");
    if (words.empty()) return send("error:1");

    std::vector<double> gs;
    std::map<char, double> vals;
    for (const Word& w : words) {
        if (w.letter == 'G') gs.push_back(w.value);
        else if (w.letter != 'M') vals[w.letter] = w.value;
    }
    bool dwell = false, coord = false;
    for (double g : gs) {
        if (g == 0.0 || g == 1.0) motion_ = static_cast<int>(g);
        else if (g == 90.0) absolute_ = true;
        else if (g == 91.0) absolute_ = false;
        else if (g == 4.0) dwell = true;
        else if (g == 10.0) coord = true;
        else if (g == 17.0 || g == 20.0 || g == 21.0 || g == 94.0 || g == 54.0) continue;
        else return send("error:20");
    }
    auto has = [&](char c) { return vals.count(c) > 0; };
    if (has('F')) feed_ = vals['F'];
    if (coord) {
        if (has('L') && vals['L'] == 20.0) {
            if (has('X')) wco_.x = plan_pos_.x - vals['X'];
            if (has('Y')) wco_.y = plan_pos_.y - vals['Y'];
            wco_countdown_ = 0;  // GRBL reports a new offset with the next report
        }
        return send("ok");
    }
    if (dwell) {
        Block b;
        b.kind = Kind::dwell;
        b.time = has('P') ? vals['P'] : 0.0;
        queue_.push_back(b);
        have_dir_ = false;  // the machine stands for a dwell
        return send("ok");
    }
    if (has('X') || has('Y')) {
        Vec target = plan_pos_;
        if (has('X')) target.x = absolute_ ? vals['X'] + wco_.x : plan_pos_.x + vals['X'];
        if (has('Y')) target.y = absolute_ ? vals['Y'] + wco_.y : plan_pos_.y + vals['Y'];
        if (motion_ == 1 && feed_ <= 0.0) return send("error:22");
        Block b;
        b.kind = Kind::move;
        b.target = target;
        b.feed = feed_;
        b.overridable = motion_ == 1;
        queue_motion(b);
    }
    send("ok");
}

void SimSerial::system_command(const std::string& cmd) {
    if (cmd == "$X") {
        if (alarm_) {
            alarm_ = false;
            send("[MSG:Caution: Unlocked]");
        }
        return send("ok");
    }
    if (cmd == "$H") {
        if (busy()) return send("error:8");
        alarm_ = false;
        Block b;
        b.kind = Kind::home;
        b.target = {0.0, 0.0};
        b.feed = HOME_FEED;
        b.ok_after = true;
        queue_motion(b);
        return;
    }
    if (cmd.rfind("$J=", 0) == 0) {
        if (alarm_) return send("error:9");
        std::string text = cmd.substr(3);
        std::optional<double> x, y, f;
        bool bad = false;
        const std::vector<Word> words = scan_words(text, bad);
        if (bad) return send("error:2");
        for (const Word& w : words) {
            if (w.letter == 'X') x = w.value;
            else if (w.letter == 'Y') y = w.value;
            else if (w.letter == 'F') f = w.value;
        }
        bool relative = text.find("G91") != std::string::npos;
        Vec target = plan_pos_;
        if (x) target.x = relative ? plan_pos_.x + *x : *x + wco_.x;
        if (y) target.y = relative ? plan_pos_.y + *y : *y + wco_.y;
        if (!f) return send("error:22");
        Block b;
        b.kind = Kind::jog;
        b.target = target;
        b.feed = *f;
        queue_motion(b);
        return send("ok");
    }
    if (cmd == "$$") {
        for (const auto& [n, v] : table_) {
            char buf[64];
            if (integer_setting(n)) std::snprintf(buf, sizeof buf, "$%d=%.0f", n, v);
            else std::snprintf(buf, sizeof buf, "$%d=%.3f", n, v);
            send(buf);
        }
    } else if (cmd.size() > 1 && is_digit(cmd[1])) {
        return write_setting(cmd);
    }
    send("ok");
}

// "$n=value": GRBL stores it when idle (or in alarm); the motion settings take effect with the
// next move queued.
void SimSerial::write_setting(const std::string& cmd) {
    int n = 0;
    double v = 0.0;
    if (!parse_setting_line(cmd, n, v)) return send("error:3");
    if (!table_.count(n)) return send("error:3");
    if (busy()) return send("error:8");
    if (v < 0.0) return send("error:4");
    if (!std::isnan(settings_.get(n)) && !settings_.set(n, v)) return send("error:4");
    table_[n] = integer_setting(n) ? std::round(v) : v;
    send("ok");
}

void SimSerial::soft_reset() {
    bool moving = busy() && (!hold_ || braking());
    queue_.clear();
    cur_.reset();
    hold_ = false;
    rx_.clear();
    plan_pos_ = mpos_;
    v_ = 0.0;
    have_dir_ = false;
    absolute_ = true;
    motion_ = 0;
    set_feed_override(100);  // a restarted GRBL runs at the programmed feed again
    wco_countdown_ = 0;      // and its first report carries the offset
    if (moving) {
        alarm_ = true;
        send("ALARM:3");
    }
    send(BANNER);
    if (alarm_) send("[MSG:'$H'|'$X' to unlock]");
}

void SimSerial::feed_override(unsigned char byte) {
    update();  // the motion so far ran at the old rate
    static constexpr int STEP[] = {0, 10, -10, 1, -1};  // 0x90 resets, 0x91..0x94 step
    set_feed_override(byte == 0x90 ? 100 : feed_ov_ + STEP[byte - 0x90]);
}

void SimSerial::set_feed_override(int percent) {
    // GRBL keeps the override between 10 % and 200 % and reports it with the next status.
    percent = std::clamp(percent, FEED_OV_MIN, FEED_OV_MAX);
    if (percent == feed_ov_) return;
    feed_ov_ = percent;
    ov_report_ = true;
}

void SimSerial::jog_cancel() {
    if (cur_ && cur_->kind == Kind::jog) {
        cur_.reset();
        v_ = 0.0;
    }
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [](const Block& b) { return b.kind == Kind::jog; }),
                 queue_.end());
    if (!busy()) {
        plan_pos_ = mpos_;
        have_dir_ = false;
    }
}

std::string SimSerial::report() {
    std::string word = "Idle";
    if (alarm_) word = "Alarm";
    else if (hold_) word = braking() ? "Hold:1" : "Hold:0";
    else if (busy()) {
        const Block& b = cur_ ? *cur_ : queue_.front();
        word = b.kind == Kind::jog ? "Jog" : b.kind == Kind::home ? "Home" : "Run";
    }
    double f = 0.0;
    if (cur_ && cur_->kind != Kind::dwell) f = v_ * 60.0;  // the speed now, as GRBL reports it
    char fbuf[64];
    std::snprintf(fbuf, sizeof fbuf, "%.0f", f);
    std::string ov;
    if (ov_report_) {
        ov = "|Ov:" + std::to_string(feed_ov_) + ",100,100";
        ov_report_ = false;
    }
    // As GRBL: the offset only in every 30th report while busy and every 10th while idle.
    std::string wco;
    if (wco_countdown_ > 0) {
        --wco_countdown_;
    } else {
        wco_countdown_ = busy() || hold_ ? 29 : 9;
        wco = "|WCO:" + fmt3(wco_.x) + "," + fmt3(wco_.y) + ",0.000";
    }
    return "<" + word + "|MPos:" + fmt3(mpos_.x) + "," + fmt3(mpos_.y) + ",0.000|FS:" + fbuf + ",0" + wco + ov + ">";
}

}  // namespace kv
