// What tracing keeps of the shapes a sign maker brings, at the default settings (smooth 2, speck
// 0.1 %, width 200 mm): straight sides and sharp corners, areas, the image border; through the
// library and through kolvena-cli trace.
#include "cli/cli_run.h"
#include "ring_checks.h"
#include "trace_fixtures.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

namespace kv::test {
namespace {

// Draws shapes whose corners and areas are known in advance, traces them and checks what comes
// back. Each shape is saved as an image file and traced twice, by trace_file and by the command
// line's JSON output, and both results meet the same checks in millimetres. The other tests work
// in pixels on masks or pixel arrays: one measures the border ring, one compares lettering with a
// slower trace built step by step from GEOS calls, and one counts the pixels that change at the
// image border.
constexpr double PI = 3.14159265358979323846;

// The fill is needed because a new QImage holds uninitialised pixels.
QImage white(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

QImage rectangle_image(bool inverted) {
    QImage img = white(400, 300);
    // The unnamed painter is destroyed at the end of this statement, so painting has finished
    // before invertPixels changes the image.
    QPainter(&img).fillRect(QRect(50, 50, 300, 200), Qt::black);
    if (inverted) img.invertPixels();
    return img;
}

QImage disc_image() {
    QImage img = white(300, 300);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // An outline pen would widen the disc beyond its radius of 100 px and spoil the expected area.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(150, 150), 100, 100);
    return img;
}

QImage bold_capitals() {
    QImage img = white(900, 260);
    QPainter p(&img);
    QFont f("DejaVu Sans");
    f.setBold(true);
    // A size in pixels keeps the letter height independent of the screen's resolution, which the
    // stem length test relies on.
    f.setPixelSize(200);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(20, 220, "HEIMT");
    return img;
}

// The rings kolvena-cli trace prints as JSON for the image file.
Polylines cli_trace(const std::string& path) {
    const CliResult r = run_cli({"trace", path, "--json"});
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed run goes on to the
    // parser. Output that is not JSON then gives an empty list, which the ring count in
    // expect_shape rejects.
    EXPECT_EQ(r.code, 0) << r.err;
    Polylines out;
    const QJsonArray rings = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object()["polylines"].toArray();
    for (const QJsonValue& ring : rings) {
        Polyline pl;
        for (const QJsonValue& pt : ring.toArray()) pl.push_back({pt.toArray()[0].toDouble(), pt.toArray()[1].toDouble()});
        out.push_back(std::move(pl));
    }
    return out;
}

struct Shape {
    const char* name;
    QImage image;
    std::size_t rings;
    double area;                 // mm^2 at 200 mm wide, within 1 %
    std::vector<Point> corners;  // mm, each within 1 mm of a contour
};

std::vector<Shape> shapes() {
    // The 200 mm apply to the traced content, not to the picture: the rectangle fills 300 of 400
    // px, so k is 2/3 mm per px and its area 60000 * 4/9, about 26667 mm^2. Inverted, the content
    // is the full 400 px, so a pixel is 0.5 mm, the hole starts at 50 * 0.5 = 25 mm and the area
    // is 30000 - 15000.
    const double k = 200.0 / 300;  // the rectangle is 300 px wide
    const double d = 200.0 / 200;  // so is the disc's diameter (200 px)
    return {
        {"300 x 200 px rectangle", rectangle_image(false), 1, 300 * 200 * k * k,
         {{0, 0}, {200, 0}, {200, 200 * k}, {0, 200 * k}}},
        {"inverted: the image border with the rectangle as its hole", rectangle_image(true), 2,
         200.0 * 150.0 - 300 * 200 * 0.25, {{0, 0}, {200, 0}, {200, 150}, {0, 150}, {25, 25}, {175, 25}, {175, 125}, {25, 125}}},
        {"disc", disc_image(), 1, PI * 100 * 100 * d * d, {}},
    };
}

void expect_shape(const Shape& s, const Polylines& mm, const std::string& via) {
    const std::string name = std::string(s.name) + " via " + via;
    ASSERT_EQ(mm.size(), s.rings) << name;
    EXPECT_NEAR(even_odd_area(mm), s.area, 0.01 * s.area) << name;
    for (const Point& c : s.corners) {
        // The nearest ring counts, whether outline or hole. The huge start value makes a corner
        // fail if there is no ring to measure.
        double d = 1e300;
        for (const Polyline& r : mm) d = std::min(d, dist_to_ring(c, r));
        EXPECT_LE(d, 1.0) << name << ": corner (" << c.x << ", " << c.y << ")";
    }
}

TEST(TracedShapes, StraightSidesKeepTheirCornersAndAreas) {
    QTemporaryDir dir;
    int n = 0;
    for (const Shape& s : shapes()) {
        const std::string path = dir.filePath(QString("shape%1.png").arg(n++)).toStdString();
        ASSERT_TRUE(s.image.save(QString::fromStdString(path)));
        expect_shape(s, trace_file(path), "trace_file");
        expect_shape(s, cli_trace(path), "kolvena-cli trace");
    }
}

TEST(TracedShapes, InvertedBorderRingCoversTheImage) {
    const Polylines px = trace(make_mask(pixel_array(rectangle_image(true))));
    ASSERT_EQ(px.size(), 2u);
    // Taking the larger ring avoids relying on the order in which outline and hole are returned.
    const double outer = std::max(ring_area(px[0]), ring_area(px[1]));
    EXPECT_NEAR(outer, 400.0 * 300.0, 0.01 * 400 * 300);
}

// Tracing done literally with GEOS: the union of the run rectangles, Chaikin, GEOS's repair and
// GEOS's topology-preserving simplification, polygon by polygon.
Polylines literal_trace(const Mask& m) {
    Polylines out;
    geos::Geom u = _union_of_runs(m);
    // For the 900 x 260 picture this is 234 square pixels. Smaller polygons are dropped and
    // smaller holes filled, both judged before smoothing changes their area.
    const double min_area = 0.001 * m.w * m.h;
    for (int i = 0; i < geos::num_members(u.get()); ++i) {
        const GEOSGeom_t* p = geos::member(u.get(), i);
        if (geos::area(p) < min_area) continue;
        // The last point repeats the first, so it is cut off before the ring goes to the
        // smoothing.
        const auto smooth = [](const Polyline& r) { return _chaikin(Polyline(r.begin(), r.end() - 1), 2); };
        Polylines holes;
        for (int k = 0; k < geos::num_interior_rings(p); ++k) {
            const Polyline h = geos::interior_ring(p, k);
            if (ring_area(h) >= min_area) holes.push_back(smooth(h));
        }
        geos::Geom g = geos::polygon(smooth(geos::exterior_ring(p)), holes);
        g = geos::buffer(g.get(), 0.0);
        g = geos::topology_preserving_simplify(g.get(), 0.35);
        // Repair can split a polygon or leave nothing of it, so the result is walked member by
        // member again.
        for (int j = 0; j < geos::num_members(g.get()); ++j) {
            const GEOSGeom_t* q = geos::member(g.get(), j);
            if (geos::is_empty(q)) continue;
            out.push_back(geos::exterior_ring(q));
            for (int k = 0; k < geos::num_interior_rings(q); ++k) out.push_back(geos::interior_ring(q, k));
        }
    }
    return out;
}

TEST(TracedShapes, BoldCapitalsKeepStraightStems) {
    const Mask m = make_mask(pixel_array(bold_capitals()));
    const Polylines ours = trace(m);
    const Polylines literal = literal_trace(m);
    EXPECT_EQ(ours.size(), literal.size());
    EXPECT_NEAR(even_odd_area(ours), even_odd_area(literal), 0.01 * even_odd_area(literal));
    // The capitals stand about 145 px tall: their stems are straight sides of that length.
    int stems = 0;
    // Adds one for each segment that is upright within 0.5 px and longer than 120 px, which leaves
    // room for corners shortened by smoothing. A stem broken into shorter pieces would not be
    // counted.
    for (const Polyline& r : ours)
        for (std::size_t i = 0; i + 1 < r.size(); ++i)
            stems += std::abs(r[i + 1].x - r[i].x) < 0.5 && std::abs(r[i + 1].y - r[i].y) > 120;
    EXPECT_GE(stems, 7) << "the full-height sides of H (2), E (1), I (2) and M (2)";
}

TEST(TracedShapes, ShapesAtTheImageBorderKeepTheirPixels) {
    struct Case {
        const char* name;
        Mask mask;
        long at_most;  // pixels that differ from the mask after tracing
    };
    Mask wavy;
    wavy.w = wavy.h = 400;
    // The cast cuts toward zero, so the wave shifts the edge by -11 to 11 rows and the first set
    // row lies between 269 and 291.
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 400; ++c) wavy.v.push_back(r >= 280 + static_cast<int>(12 * std::sin(c / 20.0)));
    Mask corner_block;
    corner_block.w = corner_block.h = 200;
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 200; ++c) corner_block.v.push_back(r >= 50 && c < 150);
    const Case cases[] = {
        {"wavy band along the bottom and both sides", wavy, 10},
        {"block in the lower-left corner", corner_block, 4},
        {"whole image", mask_of({"######", "######", "######"}), 0},
    };
    // With the speck limit at 0 no region is dropped for its size, so the differing pixels come
    // from smoothing and simplifying.
    for (const Case& c : cases) EXPECT_LE(xor_pixels(c.mask, trace(c.mask, 2, 0.0)), c.at_most) << c.name;
}

}  // namespace
}  // namespace kv::test
