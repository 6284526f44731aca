// The path items' fast drawing: a new path never shows the old picture, a path grown by
// appends looks like the same path set at once, and the items are never hit.
#include "path_item.h"
#include "ui_factory.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace kv::test {
namespace {

// A wavy line of n points dx mm apart (at 1 px per mm and dx 1, more than a pixel apart, so
// no point is dropped).
QPainterPath wave(int n, double y0 = 50, double dx = 1.0) {
    QPainterPath p;
    for (int i = 0; i < n; ++i) {
        const QPointF q(5 + dx * i, y0 + 40 * std::sin(dx * i * std::numbers::pi / 20));
        if (i == 0)
            p.moveTo(q);
        else
            p.lineTo(q);
    }
    return p;
}

class Picture {
public:
    Picture() {
        scene.setSceneRect(0, 0, 400, 200);
        item = new PathItem;
        item->setPen(cosmetic_pen("#00e676", 2.5));
        scene.addItem(item);
    }
    QImage render() {
        QImage img(400, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        QPainter p(&img);
        scene.render(&p, QRectF(0, 0, 400, 200), QRectF(0, 0, 400, 200));
        return img;
    }
    QGraphicsScene scene;
    PathItem* item;
};

int differing_pixels(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

bool blank(const QImage& a) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != qRgb(0, 0, 0)) return false;
    return true;
}

TEST(PathItem, NewPathReplacesThePicture) {
    Picture moved, fresh;
    moved.item->setPath(wave(380, 50));
    const QImage before = moved.render();
    ASSERT_FALSE(blank(before));
    moved.item->setPath(wave(380, 120));
    fresh.item->setPath(wave(380, 120));
    EXPECT_EQ(differing_pixels(moved.render(), fresh.render()), 0);
    moved.item->setPath(QPainterPath());
    EXPECT_TRUE(blank(moved.render()));
}

// How the playback hands a path over: pieces of this many elements, each beginning where the
// last ended, drawn into the kept picture as they come.
struct GrowCase {
    const char* name;
    int piece;
    double scale;  // view pixels per mm: the zoom band the points are thinned for
};
void PrintTo(const GrowCase& c, std::ostream* os) { *os << c.name; }

// The wave has points a quarter of a millimetre apart, so both thinnings leave many out.
constexpr int GROW_POINTS = 1520;
constexpr double GROW_DX = 0.25;
const GrowCase GROW_CASES[] = {
    {"PiecesEndInsideRuns", 128, 1.0},
    {"ManySmallPieces", 37, 1.0},
    {"PiecesAcrossRuns", 300, 1.0},
    {"FarZoom", 37, 0.37},
    {"NearZoom", 100, 3.0},
};

class GrownPath : public ::testing::TestWithParam<GrowCase> {};

// Grown or set at once, the points go through the same thinning (for the zoom band, then on
// screen), so the pictures are the same but where the pieces join: there the last chord a
// drawing showed (up to the end it had) may lie a fraction of a pixel off the longer chord
// the whole path draws.
TEST_P(GrownPath, LooksLikeThePathSetAtOnce) {
    const GrowCase& c = GetParam();
    const QPainterPath full = wave(GROW_POINTS, 50, GROW_DX);
    Picture grown, whole;
    for (Picture* p : {&grown, &whole}) p->item->setTransform(QTransform::fromScale(c.scale, c.scale));
    whole.item->setPath(full);
    std::vector<double> joins;  // mm along x where a piece begins
    for (int a = 0; a < GROW_POINTS; a += c.piece) {
        if (a > 0) joins.push_back(5.0 + GROW_DX * (a - 1));
        QPainterPath piece(full.elementAt(std::max(a - 1, 0)));
        for (int i = std::max(a, 1); i < std::min(a + c.piece, GROW_POINTS); ++i) piece.lineTo(full.elementAt(i));
        grown.item->append(piece);
        grown.render();
    }
    EXPECT_EQ(grown.item->path().elementCount(), GROW_POINTS);
    const QImage a = grown.render(), b = whole.render();
    ASSERT_FALSE(blank(b));
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool at_join = std::any_of(joins.begin(), joins.end(), [&](double j) { return std::abs(x - j * c.scale) < 16; });
            if (!at_join && a.pixel(x, y) != b.pixel(x, y)) {
                ++differ;
                ADD_FAILURE() << "differs at " << x << ", " << y;
            }
        }
    EXPECT_EQ(differ, 0);
}

INSTANTIATE_TEST_SUITE_P(Pieces, GrownPath, ::testing::ValuesIn(GROW_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PathItem, NeverHit) {
    Picture p;
    p.item->setPath(wave(380));
    EXPECT_TRUE(p.scene.items(p.item->path().elementAt(100)).isEmpty());
    EXPECT_TRUE(p.scene.items(QRectF(0, 0, 400, 200), Qt::IntersectsItemShape).isEmpty());
}

}  // namespace
}  // namespace kv::test
