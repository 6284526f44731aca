// The canvas's own line drawing: the points a screen line leaves out stay within half a pixel
// of what is drawn, and a drawn line has the pen's width at any slope.
#include "screen_stroke.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace kv::test {
namespace {

double distance_to_line(QPointF p, const QPolygonF& line) {
    double best = std::hypot(p.x() - line[0].x(), p.y() - line[0].y());
    for (int i = 0; i + 1 < line.size(); ++i) {
        const QPointF a = line[i], d = line[i + 1] - a;
        const double len2 = d.x() * d.x() + d.y() * d.y();
        const double t = len2 > 0 ? std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, std::hypot(p.x() - a.x() - t * d.x(), p.y() - a.y() - t * d.y()));
    }
    return best;
}

struct LineCase {
    const char* name;
    std::vector<QPointF> (*points)();
    double most_kept;  // share of the points kept at most
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

std::vector<QPointF> dense_circle() {  // 2000 points on a circle of 30 px
    std::vector<QPointF> v;
    for (int i = 0; i <= 2000; ++i) {
        const double a = 2 * std::numbers::pi * (i % 2000) / 2000;
        v.emplace_back(50 + 30 * std::cos(a), 50 + 30 * std::sin(a));
    }
    return v;
}
std::vector<QPointF> jagged() {  // a line with teeth of 0.6 px, every 0.2 px
    std::vector<QPointF> v;
    for (int i = 0; i < 500; ++i) v.emplace_back(10 + 0.2 * i, 20 + ((i / 3) % 2 ? 0.6 : 0.0));
    return v;
}
std::vector<QPointF> spike_back() {  // out 20 px and back along the same line, then on
    std::vector<QPointF> v;
    for (int i = 0; i <= 40; ++i) v.emplace_back(10 + 0.5 * i, 10.0);
    for (int i = 39; i >= 0; --i) v.emplace_back(10 + 0.5 * i, 10.0);
    for (int i = 1; i <= 40; ++i) v.emplace_back(10.0, 10 + 0.5 * i);
    return v;
}
std::vector<QPointF> tiny_letter() {  // a far zoom: 200 points on a ring of 3 by 5 px
    std::vector<QPointF> v;
    for (int i = 0; i <= 200; ++i) {
        const double a = 2 * std::numbers::pi * (i % 200) / 200;
        const double r = 1.0 + 0.25 * std::cos(5 * a);
        v.emplace_back(20 + 1.5 * r * std::cos(a), 20 + 2.5 * r * std::sin(a));
    }
    return v;
}

const LineCase LINE_CASES[] = {
    {"DenseCircle", dense_circle, 0.05},
    {"Jagged", jagged, 1.0},
    {"SpikeBack", spike_back, 0.5},
    {"TinyLetter", tiny_letter, 0.25},
};

class ScreenLineCase : public ::testing::TestWithParam<LineCase> {};

TEST_P(ScreenLineCase, LeftOutPointsStayWithinHalfAPixel) {
    const std::vector<QPointF> pts = GetParam().points();
    ScreenLine line;
    line.start(pts.front());
    for (const QPointF& p : pts) line.add(p);
    const QPolygonF kept = line.points();
    ASSERT_GE(kept.size(), 2);
    EXPECT_EQ(kept.front(), pts.front());
    EXPECT_EQ(kept.back(), pts.back());
    double worst = 0;
    for (const QPointF& p : pts) worst = std::max(worst, distance_to_line(p, kept));
    EXPECT_LT(worst, 0.5);
    EXPECT_LE(kept.size(), GetParam().most_kept * static_cast<double>(pts.size()) + 2);
}

// The points kept for a zoom band, then the screen line over them at a scale at either end of
// the band (the same shapes, in item units at that scale): still within half a pixel.
TEST_P(ScreenLineCase, BandPointsThenScreenLineStayWithinHalfAPixel) {
    const std::vector<QPointF> pts = GetParam().points();
    for (const double scale : {4.0, 7.9}) {
        SCOPED_TRACE(scale);
        std::vector<QPointF> item;
        for (const QPointF& p : pts) item.push_back(p / scale);
        const QPolygonF band = ZoomBand::thin(item.data(), static_cast<int>(item.size()), ZoomBand::level(scale));
        ASSERT_GE(band.size(), 2);
        EXPECT_LE(band.size(), static_cast<int>(pts.size()));
        ScreenLine line;
        line.start(band.front() * scale);
        for (const QPointF& p : band) line.add(p * scale);
        const QPolygonF kept = line.points();
        double worst = 0;
        for (const QPointF& p : pts) worst = std::max(worst, distance_to_line(p, kept));
        EXPECT_LE(worst, 1.5 * ScreenLine::TOL_PX + 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScreenLineCase, ::testing::ValuesIn(LINE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Ink across a line 2.5 px wide, summed over the image and divided by its length, is its
// width, at any slope; the square ends add half the width at each end.
TEST(ScreenStroke, LineHasThePensWidthAtAnySlope) {
    for (const double deg : {0.0, 17.0, 45.0, 73.0, 90.0}) {
        SCOPED_TRACE(deg);
        QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        const double a = deg * std::numbers::pi / 180, len = 100;
        const QPointF p0(50.3, 50.6), p1 = p0 + QPointF(len * std::cos(a), len * std::sin(a));
        ScreenStroke stroke(img, Qt::white, 2.5);
        const QPointF line[] = {p0, p1};
        stroke.add(line, 2);
            double ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) ink += qAlpha(img.pixel(x, y)) / 255.0;
        EXPECT_NEAR(ink / (len + 2.5), 2.5, 0.15);
    }
}

// Where a line bends a little its segments overlap less than square caps would, but still
// so that no pixel along the middle of a line 2.5 px wide is left short of full ink, and the
// line holds the pen's width of ink along its length (the caps' overlap gives more).
struct BendCase {
    const char* name;
    std::vector<QPointF> (*points)();
};
std::vector<QPointF> circle_of_60() {  // bends of 6 degrees, through every slope
    std::vector<QPointF> v;
    for (int i = 0; i <= 60; ++i) v.emplace_back(50 + 30 * std::cos(i * std::numbers::pi / 30), 50 + 30 * std::sin(i * std::numbers::pi / 30));
    return v;
}
std::vector<QPointF> zigzag_50() {  // bends of 50 degrees, just under where the caps return
    std::vector<QPointF> v;
    const double a = 25 * std::numbers::pi / 180;
    for (int i = 0; i < 12; ++i) v.emplace_back(10 + 7 * i * std::cos(a), 50 + (i % 2 ? 7 * std::sin(a) : 0.0));
    return v;
}
std::vector<QPointF> short_steps() {  // a far zoom's letter: segments of a pixel or two
    std::vector<QPointF> v;
    for (int i = 0; i <= 40; ++i) {
        const double t = i * std::numbers::pi / 20, r = 6 + 1.5 * std::cos(5 * t);
        v.emplace_back(50.3 + r * std::cos(t), 50.6 + r * std::sin(t));
    }
    return v;
}

TEST(ScreenStroke, BendsLeaveNoGapsInTheLine) {
    const BendCase cases[] = {{"circle", circle_of_60}, {"zigzag", zigzag_50}, {"short steps", short_steps}};
    for (const BendCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QPointF> pts = c.points();
        QImage joined(100, 100, QImage::Format_ARGB32_Premultiplied), apart(100, 100, QImage::Format_ARGB32_Premultiplied);
        joined.fill(Qt::transparent);
        apart.fill(Qt::transparent);
        ScreenStroke(joined, Qt::white, 2.5).add(pts.data(), static_cast<int>(pts.size()));
        ScreenStroke one_by_one(apart, Qt::white, 2.5);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) one_by_one.add(&pts[i], 2);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            for (double t = 0; t <= 1.0; t += 0.05) {
                const QPointF q = pts[i] + (pts[i + 1] - pts[i]) * t;
                const int x = static_cast<int>(q.x()), y = static_cast<int>(q.y());
                ASSERT_EQ(qAlpha(joined.pixel(x, y)), 255) << "at " << x << ", " << y;
            }
        double ink_joined = 0, ink_apart = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                ink_joined += qAlpha(joined.pixel(x, y));
                ink_apart += qAlpha(apart.pixel(x, y));
            }
        double len = 0;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) len += std::hypot(pts[i + 1].x() - pts[i].x(), pts[i + 1].y() - pts[i].y());
        // The pen's width along the line and half of it past each end, as a single segment has.
        EXPECT_NEAR(ink_joined / 255 / (2.5 * (len + 2.5)), 1.0, 0.03);
        EXPECT_LE(ink_joined, ink_apart);
    }
}

// A line that leaves the picture across is clipped there pixel by pixel, one inside is not:
// the pixels both have must be the same, so a picture's edge does not show in the line.
struct EdgeCase {
    const char* name;
    double dx;        // px to the right from one zigzag point to the next
    double y0, y1;    // px down of the points in turn (the small picture is 40 high)
};

TEST(ScreenStroke, EdgeOfThePictureDoesNotChangeTheLine) {
    const EdgeCase cases[] = {
        {"steep across both edges", 9, -8, 48},
        {"diagonal across both edges", 45, -8, 48},
        {"shallow across both edges", 70, -8, 48},
        {"along the top edge", 30, -0.4, 0.7},
        {"along the bottom edge", 30, 39.2, 40.3},
        {"upright along the right end", 0.3, -10, 50},
    };
    for (const EdgeCase& c : cases) {
        for (const double width : {1.2, 2.5}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(width) + " px");
            std::vector<QPointF> line;
            for (int i = 0; -20 + c.dx * i < 125 && i < 400; ++i)
                line.emplace_back((c.dx < 1 ? 99.5 : -20.0) + c.dx * i, i % 2 ? c.y1 : c.y0);
            QImage small(100, 40, QImage::Format_ARGB32_Premultiplied), large(140, 80, QImage::Format_ARGB32_Premultiplied);
            small.fill(Qt::transparent);
            large.fill(Qt::transparent);
            ScreenStroke(small, Qt::white, width).add(line.data(), static_cast<int>(line.size()));
            std::vector<QPointF> moved;
            for (const QPointF& p : line) moved.push_back(p + QPointF(20, 20));
            ScreenStroke(large, Qt::white, width).add(moved.data(), static_cast<int>(moved.size()));
            int differ = 0, lit = 0;
            for (int y = 0; y < small.height(); ++y)
                for (int x = 0; x < small.width(); ++x) {
                    lit += qAlpha(small.pixel(x, y)) > 0;
                    differ += small.pixel(x, y) != large.pixel(x + 20, y + 20);
                }
            EXPECT_GT(lit, 20);
            EXPECT_EQ(differ, 0);
        }
    }
}

}  // namespace
}  // namespace kv::test
