// The image tracing options that kolvena-cli trace and gcode share, with the trace dialog's
// defaults, ranges and decimals.
#pragma once

#include "arguments.h"
#include "cli.h"
#include "image_trace.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace kv::cli {

// Turns command-line words into the fields of a TraceSettings, one option per call. trace_option
// matches the word at i, takes the following word as the value where the option needs one, and
// passes numbers through trace_number for parsing, range check and rounding. Bad input leaves as a
// UsageError, while an unknown word only gives false. The limits stand both in the help text and
// in the trace_option calls, so change them together.
inline constexpr const char* TRACE_USAGE =
    "[--source auto|dark|light|alpha] [--threshold N] [--invert] [--smooth N] [--speck P] [--width MM]";

// The options' lines for COMMAND --help, as the dialog names and limits them.
inline constexpr const char* TRACE_HELP =
    "  --source auto|dark|light|alpha\n"
    "                          sto e formata: auto = neprovidnoto kaj slika so providna pozadina,\n"
    "                          inaku temnoto; dark = temnite delovi, light = svetlite delovi,\n"
    "                          alpha = neprovidnite delovi (standardno auto)\n"
    "  --threshold N           prag na svetlinata, 1 ... 254 (standardno 128)\n"
    "  --invert                zameni forma i pozadina (standardno ne)\n"
    "  --smooth N              maznost, 0 ... 4 premini (0 = tocno po pikselite; standardno 2)\n"
    "  --speck P               ignoriraj damki i dupcinja pod P % od slikata, 0 ... 20\n"
    "                          (standardno 0.1)\n"
    "  --width MM              sirina na formata vo mm, 1 ... 10000 (standardno 200)\n";

// A number in [lo, hi], rounded to the dialog field's decimals.
inline double trace_number(const std::string& opt, const std::string& text, double lo, double hi, int decimals) {
    double v = 0.0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    // The whole text must be the number: "12mm" stops before end and is refused, as is "", and
    // from_chars reads "inf" and "nan", which isfinite turns away.
    if (ec != std::errc() || p != end || !std::isfinite(v)) throw UsageError{not_a_number(opt, text)};
    // Tested before rounding, so a width of 0.96 is refused although it would round to 1.
    if (v < lo || v > hi) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s: %s e nadvor od %g ... %g", opt.c_str(), text.c_str(), lo, hi);
        throw UsageError{buf};
    }
    // "2.0" passes and "2.5" is refused, not rounded, so the callers' casts to int lose nothing.
    if (decimals == 0 && v != std::floor(v)) throw UsageError{opt + ": '" + text + "' ne e cel broj"};
    const double k = std::pow(10.0, decimals);
    // With 2 decimals k is 100: 0.126 becomes 12.6, then 13, then 0.13.
    return std::round(v * k) / k;
}

// Consumes args[i] (and its value) when it is a tracing option; false otherwise.
inline bool trace_option(const std::vector<std::string>& args, std::size_t& i, TraceSettings& s) {
    // Bound to the element before value() moves i, so messages still name the option.
    const std::string& a = args[i];
    const auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw UsageError{a + " bara vrednost"};
        // Leaves i on the value, so the caller's own step goes on to the next option.
        return args[++i];
    };
    if (a == "--source") {
        s.source = value();
        bool known = false;
        for (const TraceSource& src : SOURCES) known |= s.source == src.key;
        if (!known) throw UsageError{"--source: '" + s.source + "' ne e edno od auto, dark, light, alpha"};
    } else if (a == "--threshold") {
        s.threshold = static_cast<int>(trace_number(a, value(), 1, 254, 0));
    } else if (a == "--invert") {
        // Set, not toggled: repeating the option changes nothing.
        s.invert = true;
    } else if (a == "--smooth") {
        s.smooth = static_cast<int>(trace_number(a, value(), 0, 4, 0));
    } else if (a == "--speck") {
        s.speck = trace_number(a, value(), 0, 20, 2);
    } else if (a == "--width") {
        s.width = trace_number(a, value(), 1, 10000, 1);
    } else {
        // Neither i nor s has changed here, so the caller can try the word as another option.
        return false;
    }
    return true;
}

}  // namespace kv::cli
