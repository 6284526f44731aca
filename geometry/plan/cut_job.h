// The steps between placed objects and a program that the window's preview and export and
// kolvena-cli share: placing a newly opened drawing, kerf per object, the time estimate.
#pragma once

#include "gcode.h"
#include "geometry.h"
#include "regions.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kv {

// Centres the object in a work area of area_w x area_h mm, whatever its size.
void place_new(CutObject& obj, double area_w, double area_h);

// Objects are refused when some point lies farther out than this many times the work area's
// width (in x) or height (in y): no cutter reaches there, and coordinates that large lose
// the precision the planner and the G-code need.
inline constexpr double MAX_AREA_REACH = 1000.0;
inline constexpr const char* TOO_FAR_MESSAGE = "Objektot e predaleku od rabotnata povrsina.";

// The first object (or part of one) with a point on the area beyond MAX_AREA_REACH times the
// area's size from the area, or nullptr. Projects, drawings and records are checked with this
// before they are taken.
const CutObject* object_too_far(const std::vector<CutObject>& objects, double area_w, double area_h);

// Every object's world contours in object order, each object offset by its own kerf (mm) so
// that touching objects are offset independently. An object whose offset fails is logged
// ("Kerf ne uspea za {name}: {error}") and taken without kerf.
// threads: how many threads may share the offsets (the result does not depend on it).
Polylines kerfed_contours(const std::vector<CutObject>& objects, double kerf,
                          const std::function<void(const std::string&)>& log, int threads = 1);

// One object's offset contours, or why its offset failed.
struct KerfedObject {
    Polylines contours;  // world contours offset by kerf/2; without kerf when the offset failed
    std::string error;   // "Kerf ne uspea za {name}: {error}", empty on success
    // When kept (see kerf_objects): the kerf-free part of the offset (kerf_base of the world
    // contours), from which the offset by another kerf is made while the object stays as it is.
    std::shared_ptr<const KerfBase> base;
};
using KerfBases = std::vector<std::shared_ptr<const KerfBase>>;
// The offsets of kerfed_contours one by one, for a caller that keeps them per object (the
// window's preview offsets only the objects that changed): objects on up to `threads` threads
// at once, or, with fewer objects than threads, each object's separate parts. In object order;
// a null entry gives an empty result.
// bases, when given, has one entry per object and asks for the bases to be kept: an object
// whose entry is set is offset from it (kerf_base of the object as it lies now, made by an
// earlier call), the others get theirs made. The contours are the same either way.
std::vector<KerfedObject> kerf_objects(const std::vector<const CutObject*>& objects, double kerf, int threads,
                                       const KerfBases* bases = nullptr);

// Minutes for the whole path (return included) at feed mm/min, plus the dwell (s) at start.
double estimate_minutes(const CutPath& path, double feed, double dwell);
// The same for a path of length mm, for a caller that has measured it already.
double estimate_minutes(double length, double feed, double dwell);
// The same with the corner pauses the program makes (none while corners.pause is 0).
double estimate_minutes(const CutPath& path, double feed, double dwell, const CornerDwell& corners);

// True when some point of the path lies more than 0.01 mm outside the work area (0, 0)-(w, h).
bool path_outside_area(const CutPath& path, double w, double h);

// "m:ss", or "h:mm:ss" from one hour; seconds rounded to nearest, halves to even. Clamped to
// 0:00 .. 10000:00:00 (NaN reads as 0:00).
std::string fmt_time(double minutes);

}  // namespace kv
