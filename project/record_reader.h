// A strict, fast reader of JSON text for object records and projects: numbers through
// std::from_chars, contours straight into polylines, every value checked as it is read, and
// nesting limited, so that a broken or hostile file fails with a message in linear time.
// Plain C++; values other than records come out as nlohmann-json.
#pragma once

#include "geometry.h"
#include "object_record.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Deeper JSON than this is refused (a real project nests a few levels per welded part).
inline constexpr int MAX_JSON_DEPTH = 400;

// Reads from text, which must outlive the reader.
class RecordReader {
public:
    explicit RecordReader(std::string_view text) : b_(text.data()), p_(text.data()), e_(text.data() + text.size()) {}

    // True when the next value starts with c (after white space); nothing is consumed.
    bool at(char c);
    // Any JSON value.
    nlohmann::json value(int depth = 0);
    // One object record.
    CutObject record(int depth = 0);
    // An array of object records; the caller has checked that an array starts here.
    std::vector<CutObject> records(int depth = 0);
    // An object whose values on_key reads (each one completely) by its key.
    void object(int depth, const std::function<void(const std::string& key)>& on_key);
    // Only white space may follow.
    void finish();

private:
    // Where a value sits, for a message; the text is built only when one is reported, so that
    // a long name costs nothing per key.
    struct Where {
        const std::string* name = nullptr;  // the object's name once read
        std::string_view key;               // the key being read, or empty
        std::string text() const;
    };

    [[noreturn]] void syntax() const;
    void ws();
    void expect(char c);
    void deeper(int depth) const;
    std::string string();
    bool number_start();
    double number(const Where& where, double limit);
    nlohmann::json any_number();
    Point point(const Where& where);
    Polylines contours(const Where& where);

    const char* b_;
    const char* p_;
    const char* e_;
};

// The text tool reads these keys without asking; a wrong type must stop at reading.
void check_text_params(const nlohmann::json& t);

}  // namespace kv
