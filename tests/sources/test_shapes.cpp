// Basic shapes: point counts, corners, names, and the dialog with its remembered sizes.
#include "shape_dialog.h"
#include "shapes.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSettings>

#include <cmath>

namespace kv::test {
namespace {

// Checks the outlines made by make_shape_polys, the names given by shape_name, and the shape
// dialog that supplies their parameters. signed_area sums the cross products along a closed ring
// and is positive when the ring runs counter-clockwise, which the outline tests require. The
// dialog tests drive the widgets directly and read the result through params(). They share the
// stored sizes in QSettings, so their fixture clears those before each test.
double signed_area(const Polyline& r) {
    double s = 0;
    for (std::size_t i = 0; i + 1 < r.size(); ++i) s += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
    return s / 2;
}

TEST(Shapes, PointCountsAndBox) {
    struct Case {
        const char* name;
        ShapeParams p;
        std::size_t points;  // closing point included
        Box box;
        double tol;
    };
    // A 100 mm circle is 314.16 mm round, or 628 steps of 0.5 mm plus the closing point. At 10 mm
    // that would give about 62, so the minimum of 72 applies. A corner of radius 10 has an arc of
    // 15.7 mm and gets 32 points; radius 400 is cut to 25, an arc of 39.3 mm with 79.
    const Case cases[] = {
        {"10 mm circle: the 72-point minimum", {{"kind", "ellipse"}, {"w", 10}, {"h", 10}}, 73, {0, 0, 10, 10}, 1e-9},
        {"100 mm circle: a point every 0.5 mm", {{"kind", "ellipse"}, {"w", 100}, {"h", 100}}, 629, {0, 0, 100, 100}, 1e-9},
        {"sharp rectangle", {{"kind", "rect"}, {"w", 100}, {"h", 50}}, 5, {0, 0, 100, 50}, 0},
        {"radius 10: 32 steps a corner", {{"kind", "rect"}, {"w", 100}, {"h", 50}, {"r", 10}}, 4 * 32 + 1,
         {0, 0, 100, 50}, 1e-9},
        {"radius below 0.01 mm is sharp", {{"kind", "rect"}, {"w", 100}, {"h", 50}, {"r", 0.005}}, 5, {0, 0, 100, 50}, 0},
        {"radius cut to half the smaller side", {{"kind", "rect"}, {"w", 100}, {"h", 50}, {"r", 400}},
         4 * 79 + 1, {0, 0, 100, 50}, 1e-9},
        {"unknown kind is a rectangle", {{"kind", "star"}, {"w", 3}, {"h", 2}}, 5, {0, 0, 3, 2}, 0},
        {"sizes raised to 0.1 mm", {{"kind", "rect"}, {"w", 0}, {"h", -5}}, 5, {0, 0, 0.1, 0.1}, 0},
    };
    for (const Case& c : cases) {
        const Polylines out = make_shape_polys(c.p);
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].size(), c.points) << c.name;
        EXPECT_TRUE(is_closed(out[0])) << c.name;
        EXPECT_GT(signed_area(out[0]), 0) << c.name << ": counter-clockwise";
        const Box b = bbox(out);
        // The small addition lets a tolerance of 0 in the table still forgive the last bits of a
        // double.
        EXPECT_NEAR(b.minx, c.box.minx, c.tol + 1e-12) << c.name;
        EXPECT_NEAR(b.miny, c.box.miny, c.tol + 1e-12) << c.name;
        EXPECT_NEAR(b.maxx, c.box.maxx, c.tol + 1e-12) << c.name;
        EXPECT_NEAR(b.maxy, c.box.maxy, c.tol + 1e-12) << c.name;
    }
}

TEST(Shapes, EllipseStartsAtTheRightAndRoundedSquareWithLargestRadiusIsACircle) {
    const Polyline e = make_shape_polys({{"kind", "ellipse"}, {"w", 100}, {"h", 50}})[0];
    // The centre is (50, 25) and the half width 50, so the rightmost point is (100, 25), compared
    // exactly.
    EXPECT_EQ(e.front(), (Point{100, 25}));
    EXPECT_GT(e[1].y, 25) << "runs counter-clockwise";

    // Radius 100 is cut to 20, half the side, so the four corner centres fall together at (20, 20)
    // and each point lies 20 from it.
    const Polyline c = make_shape_polys({{"kind", "rect"}, {"w", 40}, {"h", 40}, {"r", 100}})[0];
    for (const Point& p : c) EXPECT_NEAR(std::hypot(p.x - 20, p.y - 20), 20, 1e-9);
    int repeats = 0;
    // The loop stops before the closing segment, so of the four places where arcs meet, the one at
    // the start of the ring is not counted.
    for (std::size_t i = 0; i + 2 < c.size(); ++i) repeats += dist(c[i], c[i + 1]) < 1e-9;
    EXPECT_EQ(repeats, 3) << "the arcs meet in doubled points, kept as they are";
}

TEST(Shapes, Names) {
    struct Case {
        ShapeParams p;
        const char* name;
    };
    // Sizes that differ by 0.0000001 still count as a circle. Numbers carry six significant digits
    // without trailing zeros: 1234.56789 becomes 1234.57 and 100.0 becomes 100.
    const Case cases[] = {
        {{{"kind", "ellipse"}, {"w", 100.0}, {"h", 100.0}}, "Krug \u00d8100"},
        {{{"kind", "ellipse"}, {"w", 100.0}, {"h", 100.0000001}}, "Krug \u00d8100"},
        {{{"kind", "ellipse"}, {"w", 12.5}, {"h", 40.0}}, "Elipsa 12.5 x 40"},
        {{{"kind", "rect"}, {"w", 100.0}, {"h", 50.0}}, "Pravoagolnik 100 x 50"},
        {{{"kind", "rect"}, {"w", 1234.56789}, {"h", 0.1}}, "Pravoagolnik 1234.57 x 0.1"},
    };
    for (const Case& c : cases) EXPECT_EQ(shape_name(c.p), c.name);
}

class ShapeDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings s;
        // An accepted dialog leaves its sizes behind, and without this the next test would not
        // start from the defaults.
        for (const char* k : {"shape_w", "shape_h", "shape_r"}) s.remove(k);
    }
};

TEST_F(ShapeDialogTest, StartsFromTheStoredSizesAsARectangle) {
    ShapeDialog d;
    EXPECT_EQ(d.windowTitle(), "Oblik");
    EXPECT_EQ(d.params(), (ShapeParams{{"kind", "rect"}, {"w", 100.0}, {"h", 50.0}, {"r", 0.0}}));
    EXPECT_FALSE(d.cb_square->isChecked());
    EXPECT_TRUE(d.sp_r->isEnabled());

    d.cb_kind->setCurrentIndex(1);
    d.sp_w->setValue(80);
    d.sp_r->setValue(5);
    d.accept();
    // A second dialog reads what accept() stored: width 80 and radius 5 return, and the untouched
    // height stays 50.
    ShapeDialog again;
    EXPECT_EQ(again.params(), (ShapeParams{{"kind", "rect"}, {"w", 80.0}, {"h", 50.0}, {"r", 5.0}}))
        << "the kind is not remembered";
}

TEST_F(ShapeDialogTest, CancelStoresNothing) {
    {
        ShapeDialog d;
        d.sp_w->setValue(77);
        d.reject();
    }
    // The dialog is already destroyed here, so a store made on destruction would be caught as
    // well.
    EXPECT_FALSE(QSettings().contains("shape_w"));
}

TEST_F(ShapeDialogTest, SquareBoxTiesTheHeightAndKindEnablesTheRadius) {
    // Equal width and height tick the square box on opening, which locks the height; the ellipse
    // kind locks the radius.
    ShapeDialog d(nullptr, ShapeParams{{"kind", "ellipse"}, {"w", 30.0}, {"h", 30.0}});
    EXPECT_EQ(d.cb_kind->currentData().toString(), "ellipse");
    EXPECT_TRUE(d.cb_square->isChecked());
    EXPECT_FALSE(d.sp_h->isEnabled());
    EXPECT_FALSE(d.sp_r->isEnabled());
    // While the box is ticked the height follows the width, both in the widget and in params().
    d.sp_w->setValue(45);
    EXPECT_EQ(d.sp_h->value(), 45);
    EXPECT_EQ(d.params()["h"], 45.0);
    d.cb_square->setChecked(false);
    EXPECT_TRUE(d.sp_h->isEnabled());
    d.sp_h->setValue(20);
    EXPECT_EQ(d.params()["h"], 20.0);
    d.cb_kind->setCurrentIndex(0);
    EXPECT_TRUE(d.sp_r->isEnabled());

    // A kind the list does not hold falls back to the first entry.
    ShapeDialog unknown(nullptr, ShapeParams{{"kind", "hexagon"}, {"w", 10.0}, {"h", 20.0}});
    EXPECT_EQ(unknown.cb_kind->currentIndex(), 0);
}

}  // namespace
}  // namespace kv::test
