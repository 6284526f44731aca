// Splitting a text into lines, words and letters: which parts, their parameters, and outlines
// lying exactly where they lie in the whole text; the snapping rule on its own.
#include "text_fixture.h"

namespace kv::test {
namespace {

// Outlines depend on the installed fonts, so require_fonts runs before each test of this fixture.
// The snapping test below uses a hand-made ring and does without it.
class TextSplitTest : public ::testing::Test {
protected:
    void SetUp() override { require_fonts(); }
};

// Keeps the order of the parts, so comparing the result with a list checks their reading order as
// well as their texts.
std::vector<std::string> texts_of(const std::vector<std::pair<TextParams, Polylines>>& parts) {
    std::vector<std::string> out;
    for (const auto& [p, polys] : parts) out.push_back(p["text"].get<std::string>());
    return out;
}

// Sums the parts one by one, so ground covered by two parts counts twice. The sum matches the area
// of the whole text only if the parts neither overlap nor leave anything out.
double area_of(const std::vector<std::pair<TextParams, Polylines>>& parts) {
    double a = 0.0;
    for (const auto& part : parts) a += shape_of(part.second).area;
    return a;
}

TEST_F(TextSplitTest, PartsPerKind) {
    struct Case {
        const char* kind;
        std::vector<std::string> want;
    };
    // Leading, inner and trailing spaces, a blank line, a symbol, a bar and right alignment all in
    // one text. As lines it gives two parts: the outer spaces go, the space inside "AB CD" stays,
    // and the blank line gives no part.
    const TextParams p = text_params({{"text", "  AB CD \n\n E\u2665 "}, {"base", true}, {"align", 2}});
    for (const Case& c : {Case{"lines", {"AB CD", "E\u2665"}}, Case{"words", {"AB", "CD", "E\u2665"}},
                          Case{"letters", {"A", "B", "C", "D", "E", "\u2665"}}}) {
        SCOPED_TRACE(c.kind);
        const auto parts = split_parts(p, c.kind);
        EXPECT_EQ(texts_of(parts), c.want);
        for (const auto& [pp, polys] : parts) {
            EXPECT_FALSE(pp["base"].get<bool>());
            // The whole text is right-aligned, yet each part's own parameters say left, while its
            // outlines stay where the whole text put them.
            EXPECT_EQ(pp["align"].get<int>(), 0);
            EXPECT_EQ(pp["family"], p["family"]);
            EXPECT_FALSE(polys.empty());
        }
        // Together the parts cover the whole text without its bar, nothing more.
        const double whole = shape_of(make_text_polys(text_params({{"text", p["text"]}, {"align", 2}}))).area;
        EXPECT_NEAR(area_of(parts), whole, whole * 1e-6);
    }
    EXPECT_THROW(split_parts(p, "pieces"), TextError);
}

TEST_F(TextSplitTest, LettersLieWhereTheyLieInTheWholeText) {
    // Five Cyrillic letters and three Latin ones, each drawn as a single piece. That gives eight
    // parts and eight pieces, which the loop can pair by index; a letter with a separate dot or
    // accent would break the pairing.
    const TextParams p = text_params({{"text", "\u0422\u0415\u041A\u0421\u0422 ABC"}, {"align", 1}});
    const auto parts = split_parts(p, "letters");
    ASSERT_EQ(parts.size(), 8u);
    Polylines closed;
    for (const Polyline& q : make_text_polys(p))
        if (is_closed(q)) closed.push_back(q);
    const std::vector<Piece> pieces = _build_pieces(closed);
    // Checked before the loop, which indexes pieces by the position of the part.
    ASSERT_EQ(pieces.size(), 8u);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i].first["text"].get<std::string>());
        // The holes go in with the outer ring, otherwise the counters of A and B would show up as
        // a difference from the split letter.
        Polylines rings{pieces[i].outer};
        rings.insert(rings.end(), pieces[i].holes.begin(), pieces[i].holes.end());
        const double a = shape_of(rings).area;
        EXPECT_LT(xor_area(parts[i].second, rings), a * 1e-4);
    }
}

TEST_F(TextSplitTest, WordsKeepTheirPlaceWithInsertsAndSymbols) {
    const std::string ins = utf8(INSERT_FIRST);
    const TextParams p = text_params({{"text", "I " + ins + " \u2665you"},
                                      {"inserts", {{ins, insert_to_json(rect_with_hole())}}},
                                      {"spacing", 3.0}});
    // The insert has spaces on both sides and becomes a word of its own, while the heart touches
    // "you" and stays with it.
    const auto words = split_parts(p, "words");
    ASSERT_EQ(texts_of(words), (std::vector<std::string>{"I", ins, "\u2665you"}));
    EXPECT_EQ(words[1].first["inserts"].size(), 1u);  // inserts go along in full
    Polylines all;
    for (const auto& w : words) all.insert(all.end(), w.second.begin(), w.second.end());
    const Polylines whole = make_text_polys(p);
    EXPECT_LT(xor_area(all, whole), shape_of(whole).area * 1e-4);
}

// Splits each text, puts all the parts together again and compares them with the whole, so a shift
// of a single part shows up as area.
TEST_F(TextSplitTest, WordsAndLinesStandWhereTheWholeTextPutsThem) {
    // Kerning across the split (A and the space, the space and Y, the space and A) once moved
    // the second word or a line's ink by millimetres.
    struct Case {
        const char* name;
        std::string text;
        const char* kind;
        std::size_t parts;
    } cases[] = {
        {"two words", "MIRA ANNA", "words", 2},
        {"a word after y", "Happy Yoga", "words", 2},
        {"a line after spaces", "  AV", "lines", 1},
        {"lines of words", "MIRA ANNA\n  AV Yoga", "lines", 2},
        {"words on two lines", "MIRA ANNA\n  AV Yoga", "words", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextParams p = text_params({{"text", c.text}, {"height", 100.0}, {"family", "Arial"}});
        const auto parts = split_parts(p, c.kind);
        ASSERT_EQ(parts.size(), c.parts);
        Polylines all;
        for (const auto& part : parts) all.insert(all.end(), part.second.begin(), part.second.end());
        // An absolute bound that grows with the number of parts, 0.04 for four words. It is tight:
        // a straight edge 100 high that moves by 0.001 already adds 0.1.
        EXPECT_LT(xor_area(all, make_text_polys(p)), 0.01 * static_cast<double>(parts.size()));
    }
}

TEST(TextSnap, TheClosestQualifyingTargetWins) {
    const Polylines letter = {{{10, 0}, {20, 0}, {20, 30}, {10, 30}, {10, 0}}};  // 10 x 30 at x = 10
    struct Case {
        const char* name;
        std::vector<Box> targets;
        // Left edge after snapping; 10 means that the letter stayed where it was.
        double want_minx;
    };
    // Boxes are minx, miny, maxx, maxy. A width off by 0.04 still qualifies and one off by 0.1
    // does not; a bottom off by 0.04 passes and one off by 0.06 fails. A shift of 4 is allowed,
    // but 5, half the letter's width, is too far. The nearest target stands in the middle of its
    // list, so neither the first nor the last would pass for it.
    const Case cases[] = {
        {"no targets", {}, 10.0},
        {"exact", {{12, 0, 22, 30}}, 12.0},
        {"within tolerances", {{13, 0.04, 23.04, 30.04}}, 13.0},
        {"width off", {{12, 0, 22.1, 30}}, 10.0},
        {"bottom off", {{12, 0.06, 22, 30.06}}, 10.0},
        {"too far (half the width)", {{15, 0, 25, 30}}, 10.0},
        {"smallest shift wins", {{14, 0, 24, 30}, {9, 0, 19, 30}, {12, 0, 22, 30}}, 9.0},
        {"tie: the earlier", {{12, 0, 22, 30}, {8, 0, 18, 30}}, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Box b = bbox(_snap(letter, c.targets));
        EXPECT_DOUBLE_EQ(b.minx, c.want_minx);
        // Snapping moves the letter sideways only: the target with its bottom at 0.04 still leaves
        // the letter at 0.
        EXPECT_DOUBLE_EQ(b.miny, 0.0);
    }
}

}  // namespace
}  // namespace kv::test
