// The planned path as the canvas draws it: cut and leads apart, every point in, a non-finite
// point left out as QPainterPath::lineTo leaves it, and the measures the info text states.
#include "cut_job.h"
#include "path_drawing.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv::test {
namespace {

TEST(PathDrawing, CutAndLeadsApartWithTheirPointsAndMeasures) {
    const CutPath path{{SegKind::lead, {{0, 0}, {10, 0}}},
                       {SegKind::cut, {{10, 0}, {20, 0}, {20, 0}, {20, 10}}},
                       {SegKind::cut, {}},
                       {SegKind::return_, {{20, 10}, {0, 0}}}};
    const PathDrawing d = path_drawing(path, 100, 100);
    ASSERT_EQ(d.cut.elementCount(), 4);  // the repeat stays: it changes nothing drawn
    EXPECT_TRUE(d.cut.elementAt(0).isMoveTo());
    EXPECT_TRUE(d.cut.elementAt(3).isLineTo());
    EXPECT_EQ(d.cut.boundingRect(), QRectF(10, 0, 10, 10));
    ASSERT_EQ(d.lead.elementCount(), 4);  // two subpaths: lead, then the return
    EXPECT_TRUE(d.lead.elementAt(2).isMoveTo());
    EXPECT_DOUBLE_EQ(d.length, path_length(path));
    EXPECT_FALSE(d.outside);
    EXPECT_TRUE(path_drawing(path, 15, 100).outside);
}

TEST(PathDrawing, NonFinitePointIsLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CutPath path{{SegKind::cut, {{0, 0}, {5, nan}, {10, 0}, {10, 10}}}};
    const PathDrawing d = path_drawing(path, 100, 100);
    EXPECT_EQ(d.cut.elementCount(), 3);
    EXPECT_EQ(d.cut.boundingRect(), QRectF(0, 0, 10, 10));
}

}  // namespace
}  // namespace kv::test
