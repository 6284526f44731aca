// The fast winding-rule merge (clusters, nesting) against QPainterPath::simplified on the whole
// path: the same regions (area, pieces, holes) on texts that overlap in every way the tool allows.
#include "text_fixture.h"
#include "text_layout.h"

namespace kv::test {
namespace {

void expect_same_region(const Polylines& fast, const Polylines& literal) {
    const Shape f = shape_of(fast), l = shape_of(literal);
    ASSERT_GT(l.area, 0.0);
    EXPECT_LT(xor_area(fast, literal), l.area * 1e-4);
    EXPECT_EQ(f.pieces, l.pieces);
    EXPECT_EQ(f.holes, l.holes);
}

TEST(TextRoute, ClustersGiveTheSameRegionsAsTheWholePath) {
    require_fonts();
    const std::string ins = utf8(INSERT_FIRST);
    struct Case {
        const char* name;
        Params over;
    };
    const Case cases[] = {
        {"default", {}},
        {"letters overlapping through negative spacing", {{"text", "HOLA ÖOÖ mmm"}, {"spacing", -25.0}}},
        {"lines touching through a small line distance", {{"text", "AgyW\nÅÉjq\nTTT"}, {"line", 50.0}}},
        {"bold italic, centred, with bar", {{"text", "Kolvena\nfoam"}, {"italic", true}, {"align", 1}, {"base", true}}},
        {"symbols at double size", {{"text", "\u2665\u2605\u2744 & \uFF06 \u263A\u2708"}, {"sym_scale", 200.0}}},
        {"inserts between letters, overlapping", {{"text", "I" + ins + "U" + ins}, {"spacing", -20.0},
                                                  {"inserts", {{ins, insert_to_json(rect_with_hole())}}}}},
        {"another family", {{"text", "Serif & Co. 1234"}, {"family", "DejaVu Serif"}, {"spacing", -8.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextParams p = text_params(c.over);
        expect_same_region(make_text_polys(p), _make_text_polys_literal(p));
    }
}

// Glyphs made of overlapping contours (as variable fonts draw them): the winding rule fills
// the overlaps, and a contour turning the other way inside cuts a hole.
TEST(TextRoute, OverlappingContoursMergeAsTheWindingRuleSays) {
    QPainterPath path;
    path.addRect(0, 0, 100, 40);  // two strokes of one glyph, both the same way round
    path.addRect(30, -30, 40, 100);
    QPainterPath hole;  // a counter turning the other way, inside one stroke only
    hole.moveTo(5, 10);
    hole.lineTo(5, 30);
    hole.lineTo(25, 30);
    hole.lineTo(25, 10);
    hole.closeSubpath();
    path.addPath(hole);
    path.addEllipse(200, 0, 50, 50);  // a glyph apart
    path.addEllipse(220, 10, 50, 50);
    const Polylines fast = winding_outline(path, 0.5), literal = _winding_outline_simplified(path, 0.5);
    expect_same_region(fast, literal);
    const Shape s = shape_of(fast);
    EXPECT_EQ(s.pieces, 2u);
    EXPECT_EQ(s.holes, 1u);
}

// Rings that do not meet are merged from their nesting alone: an inner ring turning the same
// way as its outer one adds to the winding and cuts nothing; one turning the other way is a
// hole, and a ring inside that hole is an island again.
TEST(TextRoute, NestedRingsFillByTheirTurns) {
    QPainterPath path;
    path.addRect(0, 0, 100, 100);
    path.addRect(10, 10, 20, 20);  // same way round: no hole
    QPainterPath hole;
    hole.moveTo(50, 50);
    hole.lineTo(50, 90);
    hole.lineTo(90, 90);
    hole.lineTo(90, 50);
    hole.closeSubpath();
    path.addPath(hole);
    path.addEllipse(60, 60, 20, 20);  // an island inside the hole
    const Polylines fast = winding_outline(path, 1.0), literal = _winding_outline_simplified(path, 1.0);
    expect_same_region(fast, literal);
    const Shape s = shape_of(fast);
    EXPECT_EQ(s.pieces, 2u);
    EXPECT_EQ(s.holes, 1u);
}

}  // namespace
}  // namespace kv::test
