// The object record: the JSON form of one CutObject that projects, the clipboard and the
// self-test share, written with its keys in a fixed order and read back with every value
// checked. Plain C++ over nlohmann-json; kolvena-cli uses it too.
#pragma once

#include "geometry.h"
#include "json_text.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace kv {

// A record (or a project holding it) cannot be read; what() is the user-facing message.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Base coordinates are stored rounded to 4 decimals (0.1 µm).
double _r(double v);

// "name", "base" (rounded), "x", "y", "sx", "sy", "rot", "text" (or null), then "parts" and
// "parts_origin" only for an object that has parts.
nlohmann::ordered_json obj_to_dict(const CutObject& o);
// The same record written straight from the object, without building it first (projects
// and fingerprints of large drawings); equal to json_text(obj_to_dict(o), style).
void write_record(std::string& out, const CutObject& o, JsonStyle style = {});

// Builds the object from a record as stored (base taken as is, not moved to (0, 0)). Throws
// RecordError when a required key is missing or any value has the wrong type or is not a
// sane number.
CutObject obj_from_dict(const nlohmann::json& d);
// The same for a record whose keys keep their order (obj_to_dict's); text parameters keep it.
CutObject obj_from_dict(const nlohmann::ordered_json& d);

}  // namespace kv
