// The self-test's image step: the painted ring traces into its two edges as PNG and as JPEG.
#include "selftest_steps.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace kv::test {
namespace {

TEST(SelftestImages, PaintedRingTracesIntoTwoContoursInBothFormats) {
    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    for (const char* ext : {"png", "jpg"}) {
        const Polylines rings = selftest_trace_ring(dir, ext);
        EXPECT_EQ(rings.size(), 2u) << ext;
        EXPECT_TRUE(QFileInfo(dir.filePath(QString("slika.") + ext)).isFile()) << ext;
        const Box b = bbox(rings);
        EXPECT_NEAR(b.maxx - b.minx, 161, 2) << ext;
    }
}

}  // namespace
}  // namespace kv::test
