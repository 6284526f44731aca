// The path items' fast drawing: a new path never shows the old picture, a path grown by
// appends looks like the same path set at once, and the items are never hit.
#include "path_item.h"
#include "ui_factory.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

namespace kv::test {
namespace {

// A wavy line of n points, more than a pixel apart at 1 px per mm, so no point is dropped.
QPainterPath wave(int n, double y0 = 50) {
    QPainterPath p;
    for (int i = 0; i < n; ++i) {
        const QPointF q(5 + 1.0 * i, y0 + 40 * std::sin(i * std::numbers::pi / 20));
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

TEST(PathItem, GrownPathLooksLikeThePathSetAtOnce) {
    const QPainterPath full = wave(380);
    Picture grown, whole;
    whole.item->setPath(full);
    for (int a = 0; a < 380; a += 128) {
        // The pieces as the playback hands them over: each begins where the last ended.
        QPainterPath piece(full.elementAt(std::max(a - 1, 0)));
        for (int i = std::max(a, 1); i < std::min(a + 128, 380); ++i) piece.lineTo(full.elementAt(i));
        grown.item->append(piece);
        grown.render();  // each piece is drawn into the kept picture as it comes
    }
    EXPECT_EQ(grown.item->path().elementCount(), 380);
    // Where the pieces join, a pixel may be blended twice.
    EXPECT_LE(differing_pixels(grown.render(), whole.render()), 40);
}

TEST(PathItem, NeverHit) {
    Picture p;
    p.item->setPath(wave(380));
    EXPECT_TRUE(p.scene.items(p.item->path().elementAt(100)).isEmpty());
    EXPECT_TRUE(p.scene.items(QRectF(0, 0, 400, 200), Qt::IntersectsItemShape).isEmpty());
}

}  // namespace
}  // namespace kv::test
