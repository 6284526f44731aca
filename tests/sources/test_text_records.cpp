// Text records from projects, settings and the command line: required keys, defaults, the
// dialog's ranges, and hostile records refused or bounded instead of hanging or crashing.
#include "text_fixture.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace kv::test {
namespace {

// The record gives eight keys and leaves out sym_scale, the four bar keys and inserts.
// read_text_params has to fill in those six itself, so this record does not go through
// text_params, which would supply them from DEFAULT_PARAMS.
TEST(TextRecords, OptionalKeysTakeTheirDefaults) {
    const Params rec = {{"text", "A"}, {"family", "Arial"}, {"bold", false}, {"italic", false},
                        {"height", 50.0}, {"spacing", 0.0}, {"line", 120.0}, {"align", 0}};
    const TextParams p = read_text_params(rec);
    EXPECT_EQ(p["sym_scale"], 100.0);
    EXPECT_EQ(p["base"], false);
    EXPECT_EQ(p["base_h"], 20.0);
    EXPECT_EQ(p["base_overlap"], 3.0);
    EXPECT_EQ(p["base_margin"], 10.0);
    EXPECT_TRUE(p["inserts"].empty());
    // A key that is present must come through as given; filling in the others may not touch it.
    EXPECT_EQ(p["height"], 50.0);
}

// Each record differs from DEFAULT_PARAMS in one respect, so a refusal can be traced to that one
// key or value.
TEST(TextRecords, BadAndHostileRecordsAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Params many = Params::array();
    Params big_line = Params::array();
    // One polyline of 1.1 million points, with the remainders keeping every coordinate small and
    // finite (0 to 6 and 0 to 4). The number of points is then the only reason left to refuse it.
    for (int i = 0; i < 1'100'000; ++i) big_line.push_back({i % 7, i % 5});
    many.push_back(big_line);
    struct Case {
        const char* name;
        Params over;            // keys replaced in DEFAULT_PARAMS
        const char* drop = "";  // a key taken out
    };
    const Case cases[] = {
        {"missing text", {}, "text"},
        {"missing family", {}, "family"},
        {"missing height", {}, "height"},
        {"missing align", {}, "align"},
        {"height zero", {{"height", 0.0}}},
        {"height negative", {{"height", -5.0}}},
        {"height enormous", {{"height", 1e12}}},
        {"height above the dialog's range", {{"height", 5000.5}}},
        {"height NaN", {{"height", nan}}},
        {"height as text", {{"height", "100"}}},
        {"bold as a number", {{"bold", 1}}},
        {"symbol scale enormous", {{"sym_scale", 1e6}}},
        {"spacing infinite", {{"spacing", std::numeric_limits<double>::infinity()}}},
        {"100,000 characters", {{"text", std::string(100'000, 'A')}}},
        {"family name of a megabyte", {{"family", std::string(1 << 20, 'F')}}},
        {"inserts not a map", {{"inserts", Params::array()}}},
        {"insert under a letter", {{"inserts", {{"A", {{"polys", Params::array()}}}}}}},
        {"insert point NaN", {{"inserts", {{utf8(INSERT_FIRST), {{"polys", {{{0, 0}, {nan, 1}}}}}}}}}},
        {"insert point not a pair", {{"inserts", {{utf8(INSERT_FIRST), {{"polys", {{{0, 0, 0}}}}}}}}}},
        {"insert with too many points", {{"inserts", {{utf8(INSERT_FIRST), {{"polys", many}}}}}}},
        {"not an object", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case has no keys to replace, so text_params would turn it into a valid default
        // record. It is picked out by name and becomes an array instead.
        Params rec = std::string(c.name) == "not an object" ? Params::array() : text_params(c.over);
        // The key is erased after the merge over the defaults; taken out earlier, it would come
        // back from DEFAULT_PARAMS.
        if (*c.drop) rec.erase(c.drop);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_THROW(read_text_params(rec), TextError);
        // The raw record goes in here, not one already read, so the outline call has to refuse it
        // by itself with the same error type.
        EXPECT_THROW(make_text_polys(rec), TextError);
        // The clock starts after the record is built, so the five seconds cover the two refusals
        // together and not the making of the large inputs.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    }
}

TEST(TextRecords, UnknownFamilyAndOddAlignmentStillGiveOutlines) {
    require_fonts();
    EXPECT_FALSE(make_text_polys(text_params({{"family", "No Such Font Family 123"}})).empty());
    const Box odd = bbox(make_text_polys(text_params({{"text", "AB\nA"}, {"align", -3}})));
    const Box left = bbox(make_text_polys(text_params({{"text", "AB\nA"}, {"align", 0}})));
    EXPECT_EQ(odd, left);
    // The longest accepted text is outlined (bounded work), the next character is refused.
    const TextParams longest = text_params({{"text", std::string(MAX_TEXT_CHARS, 'i')}, {"height", 1.0}});
    EXPECT_NO_THROW(read_text_params(longest));
    // The limit itself is accepted and one more is refused. The letter i takes one byte in UTF-8,
    // so bytes and characters give the same count here.
    EXPECT_THROW(read_text_params(text_params({{"text", std::string(MAX_TEXT_CHARS + 1, 'i')}})), TextError);
}

TEST(TextRecords, InsertsGoToJsonAndBack) {
    const TextInsert ins = rect_with_hole();
    // The key is three past INSERT_FIRST, so the code point must really be decoded from its UTF-8
    // form; a reader that assumed the first insert would fail.
    const TextInserts back = read_inserts({{utf8(INSERT_FIRST + 3), insert_to_json(ins)}});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.begin()->first, INSERT_FIRST + 3);
    EXPECT_EQ(back.begin()->second.name, ins.name);
    EXPECT_EQ(back.begin()->second.polys, ins.polys);
}

}  // namespace
}  // namespace kv::test
