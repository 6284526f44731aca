/*
 * Turns nlohmann JSON values into text, appended to a string the caller owns, so several pieces
 * can build up in one buffer. The write_json overloads enter a recursive writer that sends strings
 * and object keys through json_string and reals through json_number, while integers are printed
 * directly. Separators are fixed at ", " and ": " with no line breaks. The style passes unchanged
 * through every level of nesting, and no state outlives a call.
 */
#include "json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kv {

// Writes k ten-thousandths as a decimal with one to four places: k = -12500 gives n = 12500, whole
// part 1, fraction 2500 trimmed to 25, so "-1.25". The separate sign flag exists for negative
// zero, which k cannot carry.
void json_fixed4(std::string& out, long long k, bool negative) {
    // Negating in unsigned arithmetic keeps the most negative long long from overflowing.
    const std::uint64_t n = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
    char buf[32];
    char* p = buf;
    if (negative || k < 0) *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, n / 10000).ptr;
    *p++ = '.';
    std::uint64_t frac = n % 10000;
    int digits = 4;
    // Stops at one digit, so a whole number still ends in ".0".
    while (digits > 1 && frac % 10 == 0) {
        frac /= 10;
        --digits;
    }
    // Filled from the right so that leading zeros of the fraction survive: k = 10050 leaves frac 5
    // with 3 digits, written "005", giving 1.005.
    for (int d = digits - 1; d >= 0; --d) {
        p[d] = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    out.append(buf, p + digits);
}

void json_number(std::string& out, double v) {
    // JSON has no NaN or infinity; the readers refuse null where a number belongs.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Most reals here are base coordinates already rounded to 4 decimals; for a value that is
    // exactly the double of such a decimal, its digits are the shortest form and much quicker
    // to write than a general shortest conversion.
    if (std::abs(v) < 1e11) {
        // Below 1e11 the scaled value stays under 1e15, where a double holds whole numbers exactly
        // and the cast to long long fits.
        const double k = round_whole(v * 1e4);
        // 0.1 + 0.2 scales to 3000, but 3000 / 1e4 is 0.3, a different double, so it takes the
        // general conversion and loses no digits.
        if (k / 1e4 == v) {
            json_fixed4(out, static_cast<long long>(k), std::signbit(v));
            return;
        }
    }
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    out += s;
    // A whole value such as 123456789012 comes out bare; the suffix keeps it a real when read
    // back.
    if (s.find('.') == std::string_view::npos && s.find('e') == std::string_view::npos) out += ".0";
}

namespace {

void hex4(std::string& out, unsigned u) {
    static const char* digits = "0123456789abcdef";
    out += "\\u";
    for (int sh = 12; sh >= 0; sh -= 4) out += digits[(u >> sh) & 0xF];
}

// One code point from UTF-8 at s[i], advancing i; a broken sequence gives U+FFFD.
char32_t next_cp(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    char32_t cp = len == 4 ? b & 0x07 : len == 3 ? b & 0x0F : len == 2 ? b & 0x1F : b;
    if (b >= 0x80 && b < 0xC0) len = 0;
    // A stray continuation byte or a sequence cut off by the end consumes one byte, so the
    // caller's loop always moves on.
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so C3 41 yields U+FFFD and then a plain "A".
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

template <typename J>
void write_value(std::string& out, const J& v, JsonStyle st) {
    using T = nlohmann::detail::value_t;
    switch (v.type()) {
    case T::null:
    case T::discarded:
        out += "null";
        return;
    case T::boolean:
        out += v.template get<bool>() ? "true" : "false";
        return;
    case T::number_integer:
        out += std::to_string(v.template get<std::int64_t>());
        return;
    case T::number_unsigned:
        out += std::to_string(v.template get<std::uint64_t>());
        return;
    case T::number_float:
        json_number(out, v.template get<double>());
        return;
    case T::string:
        json_string(out, v.template get_ref<const typename J::string_t&>(), st.ascii);
        return;
    case T::binary:
        out += "null";
        return;
    case T::array: {
        out += '[';
        bool first = true;
        for (const auto& e : v) {
            if (!first) out += ", ";
            first = false;
            write_value(out, e, st);
        }
        out += ']';
        return;
    }
    case T::object: {
        out += '{';
        // Sorting iterators leaves the const object untouched and copies no values. Without
        // sort_keys the container's own order stands, which for ordered_json is insertion order.
        std::vector<typename J::const_iterator> order;
        order.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) order.push_back(it);
        if (st.sort_keys)
            std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
        bool first = true;
        for (const auto& it : order) {
            if (!first) out += ", ";
            first = false;
            json_string(out, it.key(), st.ascii);
            out += ": ";
            write_value(out, it.value(), st);
        }
        out += '}';
        return;
    }
    }
}

}  // namespace

void json_string(std::string& out, std::string_view s, bool ascii) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // Without ascii, bytes of multi-byte characters pass through unchecked.
            if (!ascii) {
                out += static_cast<char>(c);
                ++i;
                continue;
            }
            const char32_t cp = next_cp(s, i);
            if (cp >= 0x10000) {
                // Code points beyond 16 bits need a surrogate pair: U+1F600 leaves F600, which
                // splits into D83D and DE00.
                const char32_t u = cp - 0x10000;
                hex4(out, 0xD800 + static_cast<unsigned>(u >> 10));
                hex4(out, 0xDC00 + static_cast<unsigned>(u & 0x3FF));
            } else {
                hex4(out, static_cast<unsigned>(cp));
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20)
                hex4(out, c);
            else
                out += static_cast<char>(c);
        }
    }
    out += '"';
}

void write_json(std::string& out, const nlohmann::json& v, JsonStyle style) { write_value(out, v, style); }
void write_json(std::string& out, const nlohmann::ordered_json& v, JsonStyle style) { write_value(out, v, style); }

}  // namespace kv
