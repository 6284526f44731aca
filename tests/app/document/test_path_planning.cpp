// The preview's kerf step across runs: whatever it reuses from the last run (an object's
// offset, or its kerf-free region after a kerf change), the contours are those a fresh offset
// of the same objects gives, failures are reported on every run.
#include "cut_job.h"
#include "path_planning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kv::test {
namespace {

Polyline square(double x, double y, double s) { return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}}; }

CutObject placed(const char* name, Polylines polys, double x, double y) {
    CutObject o(name, std::move(polys));
    o.x = x;
    o.y = y;
    return o;
}

// Separate parts with a hole, crossing outlines, an open stroke beside a square, an outline
// without area, and one whose offset fails.
std::vector<CutObject> drawing() {
    std::vector<CutObject> objects;
    objects.push_back(placed("okno", {square(0, 0, 40), square(10, 10, 20), square(60, 0, 15), square(90, 5, 10)}, 10, 10));
    objects.push_back(placed("krst", {square(0, 0, 20), square(10, 10, 20)}, 150, 20));
    objects.push_back(placed("linija", {{{0, 0}, {30, 0}}, square(0, 5, 10)}, 10, 80));
    objects.push_back(placed("tocka", {{{0, 0}, {5, 0}, {0, 0}}}, 60, 80));
    CutObject bad = placed("losh", {square(0, 0, 10)}, 100, 80);
    bad.base[0][2].x = std::nan("");
    objects.push_back(std::move(bad));
    return objects;
}

// Where two contour lists first differ ("" when they are equal): gtest's own print of a
// mismatch lists every point's bytes.
std::string first_difference(const Polylines& a, const Polylines& b) {
    if (a.size() != b.size()) return std::to_string(a.size()) + " contours against " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return "contour " + std::to_string(i) + ": " + std::to_string(a[i].size()) + " points against " + std::to_string(b[i].size());
        for (std::size_t k = 0; k < a[i].size(); ++k)
            if (!(a[i][k] == b[i][k]) && !(std::isnan(a[i][k].x) && std::isnan(b[i][k].x)))
                return "contour " + std::to_string(i) + " point " + std::to_string(k);
    }
    return "";
}

struct Step {
    const char* what;
    double kerf;  // mm
    std::function<void(std::vector<CutObject>&)> edit;
};

// Each run's contours equal kerfed_contours of the same objects, bit for bit, on one thread
// and shared among more threads than objects.
TEST(PathPlanningKerf, ReusedOffsetsAndRegionsGiveTheFreshContours) {
    const std::vector<Step> steps = {
        {"first offset", 0.3, {}},
        {"kerf widened", 0.5, {}},
        {"kerf inward", -0.2, {}},
        {"moved and kerf changed", 0.3, [](std::vector<CutObject>& o) { o[0].x += 7; }},
        {"kerf changed where it now lies", 0.4, {}},
        {"rotated", 0.4, [](std::vector<CutObject>& o) { o[1].rot = 30; }},
        {"kerf changed after the rotation", 0.25, {}},
    };
    for (int threads : {1, 8}) {
        std::vector<CutObject> objects = drawing();
        PathPlanning planning;
        planning.threads = threads;
        for (const Step& s : steps) {
            if (s.edit) s.edit(objects);
            std::vector<const CutObject*> ptrs;
            for (const CutObject& o : objects) ptrs.push_back(&o);
            std::vector<std::string> logged;
            const PathPlanning::Contours got = planning.kerfed(ptrs, s.kerf, [&](const std::string& l) { logged.push_back(l); });
            EXPECT_EQ(first_difference(*got, kerfed_contours(objects, s.kerf, nullptr)), "") << s.what << ", " << threads << " threads";
            ASSERT_EQ(logged.size(), 1u) << s.what;
            EXPECT_EQ(logged[0].rfind("Kerf ne uspea za losh: ", 0), 0u) << logged[0];
        }
    }
}

// The kept region is the object's own: offsetting from it gives the object's offset by any
// kerf, and an object without area keeps none.
TEST(PathPlanningKerf, KeptBasesOffsetLikeApplyKerf) {
    const std::vector<CutObject> objects = drawing();
    const std::vector<const CutObject*> ptrs{&objects[0], &objects[1], &objects[2], &objects[3]};
    KerfBases none(ptrs.size());
    const std::vector<KerfedObject> first = kerf_objects(ptrs, 0.3, 2, &none);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[3].base, nullptr);
    KerfBases kept;
    for (const KerfedObject& r : first) kept.push_back(r.base);
    const std::vector<KerfedObject> again = kerf_objects(ptrs, 0.7, 2, &kept);
    for (std::size_t i = 0; i < ptrs.size(); ++i) {
        EXPECT_EQ(first_difference(again[i].contours, apply_kerf(objects[i].world(), 0.7)), "") << objects[i].name;
        EXPECT_EQ(again[i].base, kept[i]) << objects[i].name;
    }
}

}  // namespace
}  // namespace kv::test
