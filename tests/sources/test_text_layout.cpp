// Text outlines: size, alignment, line distance, spacing, the bar, symbols, inserts and blank
// texts, checked by relations between outlines rather than a font version's numbers.
#include "text_fixture.h"

#include <algorithm>
#include <cmath>

namespace kv::test {
namespace {

class TextTest : public ::testing::Test {
protected:
    void SetUp() override { require_fonts(); }
};

// Each line's outlines on its own, where it stands in the whole text.
Box line_box(const TextParams& p, int line, int chars) { return bbox(make_text_polys(p, TextSelect{line, 0, chars})); }

TEST_F(TextTest, DefaultTextIsFiveCapitalsAtTheCapHeight) {
    const Polylines polys = make_text_polys(DEFAULT_PARAMS);
    ASSERT_FALSE(polys.empty());
    EXPECT_EQ(shape_of(polys).pieces, 5u);
    for (const Polyline& p : polys) EXPECT_TRUE(is_closed(p));
}

TEST_F(TextTest, CapHeightEqualsHeight) {
    struct Case {
        const char* name;
        double height;
        bool bold, italic;
    };
    for (const Case& c : {Case{"small", 10.0, false, false}, Case{"default", 100.0, true, false},
                          Case{"italic", 250.0, false, true}, Case{"large", 2000.0, true, true}}) {
        SCOPED_TRACE(c.name);
        // H and E have flat tops and bottoms: their ink spans exactly the cap height.
        const Box b = bbox(make_text_polys(text_params({{"text", "HEH"}, {"height", c.height}, {"bold", c.bold},
                                                        {"italic", c.italic}})));
        EXPECT_NEAR(height(b), c.height, c.height * 0.005);
        EXPECT_NEAR(b.miny, 0.0, c.height * 0.005);  // the first baseline is y = 0
        EXPECT_NEAR(b.minx, 0.0, 1e-9);              // left-aligned ink starts at x = 0
    }
}

TEST_F(TextTest, AlignmentSharesTheWidestLinesSpan) {
    struct Case {
        const char* name;
        int align;
        double (*edge)(const Box&);
    };
    const auto left = [](const Box& b) { return b.minx; };
    const auto mid = [](const Box& b) { return (b.minx + b.maxx) / 2; };
    const auto right = [](const Box& b) { return b.maxx; };
    for (const Case& c : {Case{"left", 0, left}, Case{"centre", 1, mid}, Case{"right", 2, right},
                          Case{"unknown acts as left", 7, left}}) {
        SCOPED_TRACE(c.name);
        const TextParams p = text_params({{"text", "SIROK RED\nab\n\nMM"}, {"align", c.align}});
        const Box l0 = line_box(p, 0, 9), l1 = line_box(p, 1, 2), l3 = line_box(p, 3, 2);
        EXPECT_NEAR(c.edge(l1), c.edge(l0), 1e-6);
        EXPECT_NEAR(c.edge(l3), c.edge(l0), 1e-6);
        EXPECT_NEAR(l0.minx, 0.0, 1e-6);  // the widest line starts at 0 in every alignment
    }
}

TEST_F(TextTest, LineDistanceScalesTheBaselinePitch) {
    const TextParams p120 = text_params({{"text", "A\nB\nH"}, {"line", 120.0}});
    const TextParams p240 = text_params({{"text", "A\nB\nH"}, {"line", 240.0}});
    EXPECT_LT(text_baseline(p120), -100.0);  // two pitches down, each more than the cap height
    EXPECT_NEAR(text_baseline(p240), 2 * text_baseline(p120), 1e-9);
    // The last line's ink sits on that baseline.
    EXPECT_NEAR(line_box(p240, 2, 1).miny, text_baseline(p240), 0.5);
}

TEST_F(TextTest, SpacingWidensAndNegativeSpacingMergesLetters) {
    const Box b0 = bbox(make_text_polys(text_params({{"text", "HHHH"}})));
    const Box b10 = bbox(make_text_polys(text_params({{"text", "HHHH"}, {"spacing", 10.0}})));
    EXPECT_NEAR(width(b10) - width(b0), 30.0, 0.05);  // three gaps grow by 10 mm each
    EXPECT_EQ(shape_of(make_text_polys(text_params({{"text", "HHHH"}}))).pieces, 4u);
    EXPECT_EQ(shape_of(make_text_polys(text_params({{"text", "HHHH"}, {"spacing", -30.0}}))).pieces, 1u);
    // Overlapping rings merge by the winding rule: no hole where two O's overlap.
    const Shape oo = shape_of(make_text_polys(text_params({{"text", "OO"}, {"spacing", -40.0}})));
    EXPECT_EQ(oo.pieces, 1u);
    EXPECT_EQ(oo.holes, 2u);
}

TEST_F(TextTest, LinesTouchingThroughASmallLineDistanceBecomeOnePiece) {
    const Shape s = shape_of(make_text_polys(text_params({{"text", "H\nH"}, {"line", 50.0}})));
    EXPECT_EQ(s.pieces, 1u);
}

TEST_F(TextTest, BarLiesUnderTheLastNonBlankLineWithItsMargins) {
    struct Case {
        const char* name;
        const char* text;
        int last;            // index of the last line with ink
        std::size_t pieces;  // the bar joins the letters of its own line only
    };
    for (const Case& c : {Case{"one line", "AB", 0, 1}, Case{"trailing blank lines", "AB\nCD\n\n  \n", 1, 3},
                          Case{"blank first line", "\nAB", 1, 1}}) {
        SCOPED_TRACE(c.name);
        const TextParams plain = text_params({{"text", c.text}});
        const TextParams bar = text_params({{"text", c.text}, {"base", true}, {"base_h", 25.0},
                                            {"base_overlap", 4.0}, {"base_margin", 12.0}});
        const double L = -text_baseline(text_params({{"text", "A\nB"}}));
        EXPECT_NEAR(text_baseline(bar), -c.last * L, 1e-9);
        const Box ink = bbox(make_text_polys(plain));
        const Box all = bbox(make_text_polys(bar));
        EXPECT_NEAR(all.minx, ink.minx - 12.0, 0.02);
        EXPECT_NEAR(all.maxx, ink.maxx + 12.0, 0.02);
        EXPECT_NEAR(all.miny, text_baseline(bar) - 25.0, 0.02);
        EXPECT_EQ(shape_of(make_text_polys(bar)).pieces, c.pieces);
    }
    // A negative margin shortens the bar.
    const Box ink = bbox(make_text_polys(text_params({{"text", "HH"}})));
    const Box shorter = bbox(make_text_polys(text_params({{"text", "HH"}, {"base", true}, {"base_margin", -5.0}})));
    EXPECT_NEAR(width(shorter), width(ink), 0.02);  // the letters still reach beyond it
}

// The bar's union takes the letters' holes apart from their outlines; the rings must be exactly
// those of the one union of the rings that meet the bar with it (the others stay as they are),
// in either orientation of the holes.
TEST(TextBar, HolesTakenApartGiveTheRingsOfTheWholeUnion) {
    const auto square = [](double x0, double y0, double x1, double y1, bool ccw) {
        Polyline r{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        if (!ccw) std::reverse(r.begin(), r.end());
        return r;
    };
    struct Case {
        const char* name;
        Polylines polys;  // the bar spans y -20 .. 3 under them
    };
    const Case cases[] = {
        {"holes apart from the bar", {square(0, 0, 10, 20, true), square(3, 8, 7, 16, false)}},
        {"a hole the bar cuts into", {square(0, 0, 10, 20, true), square(3, 2, 7, 16, true)}},
        {"a hole the bar swallows", {square(0, 0, 10, 20, true), square(3, 1, 7, 2.5, false)}},
        {"a hole the bar splits", {square(0, 0, 10, 20, true), {{2, 1}, {8, 1}, {8, 10}, {5.5, 10}, {5.5, 2}, {4.5, 2}, {4.5, 10}, {2, 10}, {2, 1}}}},
        {"an island in a hole", {square(0, 0, 20, 20, true), square(2, 2, 18, 18, false), square(5, 6, 15, 15, true),
                                 square(8, 9, 12, 12, false)}},
        {"an island in a hole the bar cuts", {square(0, 0, 20, 20, true), square(2, 1, 18, 18, false),
                                              square(5, 6, 15, 15, true)}},
    };
    const auto before = [](const Polyline& x, const Polyline& y) {
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](const Point& a, const Point& b) {
            return a.x < b.x || (a.x == b.x && a.y < b.y);
        });
    };
    for (const Case& c : cases) {
        for (bool flip : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (flip ? ", holes turned round" : ""));
            Polylines polys = c.polys;
            if (flip)
                for (std::size_t k = 1; k < polys.size(); ++k) std::reverse(polys[k].begin(), polys[k].end());
            const Box b = bbox(polys);
            const geos::Geom bar = geos::polygon(
                {{b.minx - 10, -20}, {b.maxx + 10, -20}, {b.maxx + 10, 3}, {b.minx - 10, 3}, {b.minx - 10, -20}});
            Polylines meeting, want;
            for (const Polyline& r : polys) (_bb(r).miny <= 3.0 ? meeting : want).push_back(r);  // the others stay
            const Polylines united = geom_to_polys(geos::union_of(polys_to_geom(meeting).get(), bar.get()).get());
            want.insert(want.end(), united.begin(), united.end());
            Polylines got = add_base(polys, 0.0, DEFAULT_PARAMS);
            std::sort(want.begin(), want.end(), before);
            std::sort(got.begin(), got.end(), before);
            EXPECT_TRUE(got == want);
        }
    }
}

TEST_F(TextTest, MenuSymbolsScaleButTypedCharactersStayLetters) {
    const auto h = [](const char* text, double sym_scale) {
        return height(bbox(make_text_polys(text_params({{"text", text}, {"sym_scale", sym_scale}}))));
    };
    const char* fw_amp = "\uFF06";
    EXPECT_NEAR(h(fw_amp, 200.0), 2 * h(fw_amp, 100.0), 0.02 * h(fw_amp, 100.0));
    EXPECT_NEAR(h("&", 200.0), h("&", 100.0), 1e-9);  // typed: an ordinary letter
    EXPECT_NEAR(h("\u2665", 200.0), 2 * h("\u2665", 100.0), 0.02 * h("\u2665", 100.0));
    // The full-width form is drawn as the plain "&", so at 100 % it matches the typed one.
    EXPECT_NEAR(h(fw_amp, 100.0), h("&", 100.0), 0.01 * h("&", 100.0));
    // Symbols stand on the letters' baseline.
    const Box star = bbox(make_text_polys(text_params({{"text", "H\u2605"}, {"sym_scale", 200.0}})));
    EXPECT_GT(star.maxy, 150.0);
    EXPECT_GT(star.miny, -40.0);
}

TEST_F(TextTest, InsertStandsOnTheBaselineAtLetterHeightWithItsBearings) {
    Params inserts = {{utf8(INSERT_FIRST), insert_to_json(rect_with_hole())}};
    const std::string ins = utf8(INSERT_FIRST);
    const TextParams one = text_params({{"text", ins}, {"inserts", inserts}, {"height", 80.0}});
    const Box b = bbox(make_text_polys(one));
    EXPECT_NEAR(height(b), 80.0, 1e-3);
    EXPECT_NEAR(width(b), 160.0, 1e-3);
    EXPECT_NEAR(b.miny, 0.0, 1e-3);
    EXPECT_EQ(shape_of(make_text_polys(one)).holes, 1u);
    // Two in a row: the gap is both bearings plus the spacing, as for letters (Qt keeps
    // advances in 1/64 px, hence the tolerance).
    const Box two = bbox(make_text_polys(text_params({{"text", ins + ins}, {"inserts", inserts}, {"height", 80.0},
                                                      {"spacing", 5.0}})));
    EXPECT_NEAR(width(two), 2 * 160.0 + 2 * 0.06 * 80.0 + 5.0, 0.01);
    // sym_scale sizes inserts as it sizes symbols.
    const Box half = bbox(make_text_polys(text_params({{"text", ins}, {"inserts", inserts}, {"sym_scale", 50.0}})));
    EXPECT_NEAR(height(half), 50.0, 1e-3);
}

TEST_F(TextTest, InsertBetweenWordsJoinsTheBarIntoOnePiece) {
    const TextParams p = text_params({{"text", "I " + utf8(INSERT_FIRST) + " you"},
                                      {"inserts", {{utf8(INSERT_FIRST), insert_to_json(rect_with_hole())}}},
                                      {"base", true}});
    const Shape s = shape_of(make_text_polys(p));
    EXPECT_EQ(s.pieces, 1u);
    EXPECT_GE(s.holes, 2u);  // at least the drawing's circle and the counter of the o
}

TEST_F(TextTest, InsertWithoutRecordTakesItsGapAndDrawsNothing) {
    const Polylines ii = make_text_polys(text_params({{"text", "II"}}));
    const Polylines gap = make_text_polys(text_params({{"text", "I" + utf8(INSERT_FIRST + 1) + "I"}}));
    EXPECT_EQ(gap.size(), ii.size());
    const double cap_gap = 2 * 0.06 * 100.0;
    EXPECT_NEAR(width(bbox(gap)) - width(bbox(ii)), cap_gap, 0.02);
    EXPECT_TRUE(make_text_polys(text_params({{"text", utf8(INSERT_FIRST)}})).empty());
}

TEST_F(TextTest, BlankTextsGiveNothingAndNoBar) {
    for (const char* text : {"", " ", "  \n\t\n ", "\n\n"}) {
        SCOPED_TRACE(text);
        const TextParams p = text_params({{"text", text}, {"base", true}});
        EXPECT_TRUE(make_text_polys(p).empty());
        EXPECT_EQ(text_baseline(p), 0.0);
    }
    const TextParams p = text_params({{"text", "AB\n  \nC"}});
    EXPECT_TRUE(make_text_polys(p, TextSelect{1, 0, 2}).empty());  // a blank line
    EXPECT_TRUE(make_text_polys(p, TextSelect{0, 1, 1}).empty());  // no characters
    EXPECT_TRUE(make_text_polys(p, TextSelect{9, 0, 1}).empty());  // no such line
}

TEST(TextRuns, KindsJoinAndInsertsStandAlone) {
    const std::u32string line = U"Ab \u2665\u2605&\uFF06\uE000\uE000x";
    const std::vector<TextRun> want = {
        {0, U"Ab "}, {1, U"\u2665\u2605"}, {0, U"&"}, {1, U"\uFF06"}, {2, U"\uE000"}, {2, U"\uE000"}, {0, U"x"}};
    EXPECT_EQ(_runs(line), want);
    EXPECT_EQ(_sym_text(U"\uFF06\uFF0B\u2022"), U"&+\u2022");
    EXPECT_TRUE(_is_symbol(U'\u2013'));
    EXPECT_FALSE(_is_symbol(U'&'));
    EXPECT_TRUE(is_insert(0xE000));
    EXPECT_TRUE(is_insert(0xF8FF));
    EXPECT_FALSE(is_insert(0xF900));
}

}  // namespace
}  // namespace kv::test
