#include "cut_job.h"

#include "corner_dwell.h"
#include "parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace kv {

void place_new(CutObject& obj, double area_w, double area_h) {
    const auto [w, h] = obj.size();
    obj.x = (area_w - w) / 2.0;
    obj.y = (area_h - h) / 2.0;
}

namespace {

// One object's offset into r: from its known base, or from its world contours (keeping their
// base when keep is set). A failure leaves the world contours without kerf and says why.
void kerf_object(const CutObject& o, double kerf, int threads, const std::shared_ptr<const KerfBase>& known, bool keep,
                 KerfedObject& r) {
    const bool by_base = keep && std::abs(kerf) >= 1e-9;  // apply_kerf's own test for no offset
    try {
        if (by_base && known) {
            r.contours = offset_base(*known, kerf, threads);
            r.base = known;
            return;
        }
        r.contours = o.world();
        if (kerf == 0.0) return;
        if (!by_base) {
            r.contours = apply_kerf(r.contours, kerf, threads);
            return;
        }
        auto made = std::make_shared<KerfBase>(kerf_base(r.contours, threads));
        if (!made->region) return;  // no area: apply_kerf keeps the contours as they are
        r.contours = offset_base(*made, kerf, threads);
        r.base = std::move(made);
    } catch (const std::exception& e) {
        r.contours = o.world();
        r.base.reset();
        r.error = "Kerf ne uspea za " + o.name + ": " + e.what();
    }
}

}  // namespace

std::vector<KerfedObject> kerf_objects(const std::vector<const CutObject*>& objects, double kerf, int threads,
                                       const KerfBases* bases) {
    std::vector<KerfedObject> out(objects.size());
    // Many objects: one object per thread at a time. Few: every object's parts share the threads.
    const bool by_object = objects.size() >= static_cast<std::size_t>(std::max(threads, 1));
    const int inner = by_object ? 1 : threads;
    const std::shared_ptr<const KerfBase> none;
    parallel_for(objects.size(), by_object ? threads : 1, [&](std::size_t i) {
        if (objects[i]) kerf_object(*objects[i], kerf, inner, bases ? (*bases)[i] : none, bases != nullptr, out[i]);
    });
    return out;
}

Polylines kerfed_contours(const std::vector<CutObject>& objects, double kerf,
                          const std::function<void(const std::string&)>& log, int threads) {
    std::vector<const CutObject*> ptrs;
    ptrs.reserve(objects.size());
    for (const CutObject& o : objects) ptrs.push_back(&o);
    std::vector<KerfedObject> done = kerf_objects(ptrs, kerf, threads);
    Polylines all;
    for (KerfedObject& k : done) {
        if (!k.error.empty() && log) log(k.error);
        all.insert(all.end(), std::make_move_iterator(k.contours.begin()), std::make_move_iterator(k.contours.end()));
        Polylines().swap(k.contours);
    }
    return all;
}

double estimate_minutes(const CutPath& path, double feed, double dwell) {
    return estimate_minutes(path_length(path), feed, dwell);
}

const CutObject* object_too_far(const std::vector<CutObject>& objects, double area_w, double area_h) {
    const double rx = MAX_AREA_REACH * area_w, ry = MAX_AREA_REACH * area_h;
    for (const CutObject& o : objects) {
        // On the area the object spans x .. x + w, y .. y + h; !(a <= b) also catches NaN.
        const auto [w, h] = o.size();
        if (!(o.x >= -rx && o.x + w <= area_w + rx && o.y >= -ry && o.y + h <= area_h + ry)) return &o;
        if (const CutObject* part = object_too_far(o.parts, area_w, area_h)) return part;
    }
    return nullptr;
}

double estimate_minutes(double length, double feed, double dwell) { return length / std::max(feed, 1.0) + dwell / 60.0; }

double estimate_minutes(const CutPath& path, double feed, double dwell, const CornerDwell& corners) {
    double m = estimate_minutes(path, feed, dwell);
    if (corners.pause > 0.0) m += static_cast<double>(count_corners(path, corners)) * corners.pause / 60.0;
    return m;
}

bool path_outside_area(const CutPath& path, double w, double h) {
    const auto outside = [w, h](const Point& p) { return p.x < -0.01 || p.y < -0.01 || p.x > w + 0.01 || p.y > h + 0.01; };
    for (const PathSegment& s : path)
        if (std::any_of(s.points.begin(), s.points.end(), outside)) return true;
    return false;
}

std::string fmt_time(double minutes) {
    // As the machine panel's durations: 10,000 hours is a bad estimate, not a number to print,
    // and beyond long long the conversion would be undefined.
    double sec = minutes * 60.0;
    if (!(sec > 0.0)) sec = 0.0;
    if (sec > 3.6e7) sec = 3.6e7;
    // nearbyint in the default rounding mode rounds halves to even.
    const long long s = static_cast<long long>(std::nearbyint(sec));
    const long long h = s / 3600, m = (s % 3600) / 60, r = s % 60;
    char buf[64];
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, r);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", m, r);
    return buf;
}

}  // namespace kv
