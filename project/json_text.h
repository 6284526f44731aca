// JSON text as the program writes it: ", " and ": " separators on one line, reals in their
// shortest form that reads back to the same value, keys in stored or sorted order, non-ASCII
// as is or escaped. Plain C++ over nlohmann-json; the window and kolvena-cli share it.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace kv {

struct JsonStyle {
    bool sort_keys = false;  // every object's keys sorted (byte order = code point order)
    bool ascii = false;      // every non-ASCII character written as \uXXXX
};

// v rounded to a whole number, halves away from zero, for |v| < 2^62: a plain conversion,
// several times quicker than the library's rounding calls in the writers' hot loops.
inline double round_whole(double v) {
    return static_cast<double>(static_cast<long long>(v < 0 ? v - 0.5 : v + 0.5));
}

// Appends v; a real keeps a decimal point or exponent so it reads back as a real.
void json_number(std::string& out, double v);
// Appends k / 10^4 in its shortest form ("12.5", "-0.0001", "3.0"); negative writes a sign
// for k = 0 too (negative zero).
void json_fixed4(std::string& out, long long k, bool negative = false);
void json_string(std::string& out, std::string_view s, bool ascii);
void write_json(std::string& out, const nlohmann::json& v, JsonStyle style = {});
void write_json(std::string& out, const nlohmann::ordered_json& v, JsonStyle style = {});

template <typename J>
std::string json_text(const J& v, JsonStyle style = {}) {
    std::string out;
    write_json(out, v, style);
    return out;
}

}  // namespace kv
