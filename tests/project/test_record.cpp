// The object record and the project file without a window: key order and text form, round
// trips of nested composed objects, the fingerprint, and refusal of broken or hostile files.
#include "json_text.h"
#include "object_record.h"
#include "project_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace kv::test {
namespace {

using nlohmann::json;

// Checks that cut objects and whole projects survive the trip through JSON text, and that damaged
// text ends in a RecordError. Objects built from square() and nested() go out through obj_to_dict,
// write_record or project_text, come back through obj_from_dict, parse_records or parse_project,
// and are compared by expect_same or byte for byte. Base contours are stored to four decimals
// while positions are stored exactly, which decides where a comparison may be exact. The last
// group writes files in a temporary folder through write_file_atomic and reads them back. The
// tests share no state, so their order does not matter.
Polyline square(double s) { return {{0, 0}, {s, 0}, {s, s}, {0, s}, {0, 0}}; }

Params text_params(const std::string& text) {
    return Params{{"text", text}, {"family", "Arial"}, {"bold", true},  {"italic", false},
                  {"height", 100.0}, {"spacing", 0.0},  {"line", 120.0}, {"align", 0}};
}

// A composed object: a mirrored text part holding an insert, and a welded part whose own
// parts are two squares.
CutObject nested() {
    CutObject sq1("a", {square(10)}), sq2("b", {square(5)});
    sq2.x = 12.5;
    // More than four decimals on purpose: the stored contour reads 17.1235, so the object read
    // back differs slightly from the one in memory.
    CutObject weld("weld", {square(17.123456789)});
    weld.parts = {sq1, sq2};
    weld.parts_origin = {1.25, 2.5};
    CutObject txt("Tekst: ТЕКСТ", {square(30)});
    Params p = text_params("Т\xee\x80\x80");  // a letter and the insert U+E000
    // The key is the same three bytes as the insert character in the text above; the lookup by
    // that key after a round trip depends on the two staying equal.
    p["inserts"]["\xee\x80\x80"] = {{"name", "srce.svg"}, {"polys", json::array({json::array({{0, 0}, {1, 0}, {1, 1}, {0, 0}})})}};
    txt.text = p;
    txt.sy = -1.0;
    txt.rot = 33.3;
    CutObject top("Poredi", {square(50), {{1, 1}, {2, 2}}});
    top.x = 100.1;
    top.y = 200.2;
    // Uneven scales, one of them negative, make the top object mirrored as well, so signs are
    // tested at two levels of nesting.
    top.sx = 1.5;
    top.sy = -0.75;
    top.rot = 12.345678901234;
    top.parts = {txt, weld};
    top.parts_origin = {3.3, 4.4};
    return top;
}

// Compares two objects level by level, calling itself for the parts. Placement must match exactly,
// because it is stored unrounded. A failed ASSERT leaves just the current call, so the caller goes
// on with the next part.
void expect_same(const CutObject& a, const CutObject& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.sx, b.sx);
    EXPECT_EQ(a.sy, b.sy);
    EXPECT_EQ(a.rot, b.rot);
    // Sizes are asserted before the loops, since a shorter list in b would otherwise be indexed
    // past its end.
    ASSERT_EQ(a.base.size(), b.base.size());
    for (std::size_t i = 0; i < a.base.size(); ++i) {
        ASSERT_EQ(a.base[i].size(), b.base[i].size());
        for (std::size_t k = 0; k < a.base[i].size(); ++k) {
            // Rounding to four decimals moves a coordinate by at most 0.00005, so 1e-4 accepts a
            // stored base and still catches a larger change.
            EXPECT_NEAR(a.base[i][k].x, b.base[i][k].x, 1e-4);
            EXPECT_NEAR(a.base[i][k].y, b.base[i][k].y, 1e-4);
        }
    }
    EXPECT_EQ(a.text.has_value(), b.text.has_value());
    // Presence was compared above; the values are read only when both are there, as dereferencing
    // an empty optional is undefined.
    if (a.text && b.text) {
        EXPECT_EQ(*a.text, *b.text);
    }
    EXPECT_EQ(a.parts_origin, b.parts_origin);
    ASSERT_EQ(a.parts.size(), b.parts.size());
    for (std::size_t i = 0; i < a.parts.size(); ++i) expect_same(a.parts[i], b.parts[i]);
}

TEST(Record, KeysInOrderAndPartsOnlyWhenThere) {
    // An ordered JSON type is needed here: the default nlohmann type sorts its keys and would hide
    // the order being tested.
    const nlohmann::ordered_json plain = obj_to_dict(CutObject("x", {square(1)}));
    std::vector<std::string> keys;
    for (auto it = plain.begin(); it != plain.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "base", "x", "y", "sx", "sy", "rot", "text"}));
    // An object without text still writes the key, with null as its value, while the parts keys
    // are left out altogether.
    EXPECT_TRUE(plain["text"].is_null());
    const nlohmann::ordered_json comp = obj_to_dict(nested());
    keys.clear();
    for (auto it = comp.begin(); it != comp.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys.back(), "parts_origin");
    EXPECT_EQ(keys[keys.size() - 2], "parts");
}

TEST(Record, StreamedRecordEqualsTheBuiltOne) {
    const CutObject o = nested();
    // write_record appends text directly and obj_to_dict builds a tree first; both must give the
    // same bytes under each of these styles. On failure the two flags are printed as digits.
    for (const JsonStyle st : {JsonStyle{false, false}, JsonStyle{true, false}, JsonStyle{false, true}}) {
        std::string streamed;
        write_record(streamed, o, st);
        EXPECT_EQ(streamed, json_text(obj_to_dict(o), st)) << st.sort_keys << st.ascii;
    }
}

TEST(Record, RoundsBaseToFourDecimalsOnly) {
    EXPECT_EQ(_r(1.23456), 1.2346);
    // Minus zero equals zero in a comparison, so this line alone would accept -0.0; the signbit
    // check that follows rules it out.
    EXPECT_EQ(_r(-0.00004), 0.0);
    EXPECT_FALSE(std::signbit(_r(-0.00004)));
    // Rounding a rounded value must change nothing, otherwise an object would drift each time it
    // is saved and read again.
    EXPECT_EQ(_r(_r(17.123456789)), _r(17.123456789));
    CutObject o;
    o.name = "x";
    // Traced through the record: 0.123456 comes back as 0.1235 and 3.000049 as 3.0, while x keeps
    // its seven decimals.
    o.base = {{{0.123456, 1.0}, {2.0, 3.000049}}};
    o.x = 0.1234567;
    const CutObject back = obj_from_dict(json::parse(json_text(obj_to_dict(o))));
    EXPECT_EQ(back.base[0][0].x, 0.1235);
    EXPECT_EQ(back.base[0][1].y, 3.0);
    EXPECT_EQ(back.x, 0.1234567) << "positions are not rounded";
}

TEST(Record, NestedComposedMirroredObjectReadsBackWhole) {
    const CutObject o = nested();
    // Read as ordered JSON, as the record is: a sorting reader would reorder the text's keys.
    const CutObject back = obj_from_dict(nlohmann::ordered_json::parse(json_text(obj_to_dict(o))));
    expect_same(o, back);
    // Base rounding is carried through the scales and rotations of the nested parts, hence the
    // wider tolerance of 1e-3 for the boxes.
    const Box a = bbox(o.world()), b = bbox(back.world());
    EXPECT_NEAR(a.minx, b.minx, 1e-3);
    EXPECT_NEAR(a.maxy, b.maxy, 1e-3);
    ASSERT_EQ(back.parts.size(), 2u);
    EXPECT_EQ(back.parts[1].parts.size(), 2u) << "parts of parts";
    // Finds the insert by its private-use character, which shows that the key came through the
    // text unchanged.
    EXPECT_EQ((*back.parts[0].text)["inserts"]["\xee\x80\x80"]["name"], "srce.svg");
}

TEST(Record, OptionalKeys) {
    // This record goes through the sorting JSON type, so reading must not depend on the order of
    // the keys.
    json d = json::parse(json_text(obj_to_dict(CutObject("x", {square(1)}))));
    d.erase("text");
    EXPECT_FALSE(obj_from_dict(d).text);
    d["parts"] = json::array();  // empty parts need no origin
    EXPECT_TRUE(obj_from_dict(d).parts.empty());
}

// Each broken record is refused with a message, never a crash or an escaping library error.
TEST(Record, BrokenRecordsAreRefused) {
    // The cases below reach into part 0 for its text and into part 1 for its own parts. If
    // nested() changes shape, they must follow, because operator[] on a non-const JSON object
    // silently adds a missing key instead of failing.
    const json good = json::parse(json_text(obj_to_dict(nested())));
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*spoil)(json&);
    };
    // Most damage is a wrong type or a missing key. The coordinate 1e300 is different: it is valid
    // JSON and a finite double, so it has to be refused for its size.
    const Case cases[] = {
        {"missing name", [](json& d) { d.erase("name"); }},
        {"missing rot", [](json& d) { d.erase("rot"); }},
        {"name is a number", [](json& d) { d["name"] = 5; }},
        {"x is a string", [](json& d) { d["x"] = "12"; }},
        {"sx is null", [](json& d) { d["sx"] = nullptr; }},
        {"base is an object", [](json& d) { d["base"] = json::object(); }},
        {"contour is a number", [](json& d) { d["base"][0] = 3; }},
        {"point has three numbers", [](json& d) { d["base"][0][0] = {1, 2, 3}; }},
        {"point holds a string", [](json& d) { d["base"][0][0][1] = "y"; }},
        {"coordinate far out", [](json& d) { d["base"][0][0][0] = 1e300; }},
        {"text is a list", [](json& d) { d["text"] = json::array(); }},
        {"text height is a string", [](json& d) { d["parts"][0]["text"]["height"] = "big"; }},
        {"text without family", [](json& d) { d["parts"][0]["text"].erase("family"); }},
        {"insert polys is an object", [](json& d) { d["parts"][0]["text"]["inserts"]["\xee\x80\x80"]["polys"] = json::object(); }},
        {"parts is an object", [](json& d) { d["parts"] = json::object(); }},
        {"parts without origin", [](json& d) { d.erase("parts_origin"); }},
        {"broken part of a part", [](json& d) { d["parts"][1]["parts"][0].erase("base"); }},
        {"record is a list", [](json& d) { d = json::array(); }},
    };
    for (const Case& c : cases) {
        // Starts from a fresh copy, so the damage of one case does not reach the next.
        json d = good;
        c.spoil(d);
        // Written out instead of EXPECT_THROW so that the message can be checked and a foreign
        // exception is reported with its own text.
        try {
            obj_from_dict(d);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const RecordError& e) {
            EXPECT_GT(std::string(e.what()).size(), 5u) << c.name;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": escaped as " << e.what();
        }
        // The same record inside a project and on the clipboard.
        EXPECT_THROW(parse_project("{\"objects\": [" + json_text(d) + "]}"), RecordError) << c.name;
        EXPECT_THROW(parse_records("[" + json_text(d) + "]"), RecordError) << c.name;
    }
}

TEST(Record, ReaderFollowsTheJsonGrammar) {
    // The remaining fields of a valid record, so that in these tests the name is the one thing
    // that can be refused.
    const std::string rec = "\"base\": [], \"x\": 0, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0";
    // The argument is raw JSON and brings its own quotes, which lets a case leave one out or add
    // text after it.
    const auto name_of = [&](const std::string& name_json) {
        return parse_records("[{\"name\": " + name_json + ", " + rec + "}]").at(0).name;
    };
    // The surrogate pair d83d de00 joins to U+1F600: 0x3d times 0x400 plus 0x200 plus 0x10000. It
    // must come out as one four-byte UTF-8 character, not as two three-byte halves.
    EXPECT_EQ(name_of("\"a\\\"b\\\\c\\n\\u00e9\\ud83d\\ude00\""), "a\"b\\c\n\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(parse_records(" [ {\"name\": \"b\", " + rec + ", \"extra\": {\"k\": [1, true, null]}} ] ").at(0).name, "b")
        << "unknown keys are read past";
    // In order: text after the string, a lone high and a lone low surrogate, a raw tab, an escape
    // JSON lacks, an overlong UTF-8 form, a surrogate encoded as UTF-8, and a missing end quote,
    // where the string runs on to the quote that opens "base".
    const char* broken[] = {
        "\"a\" trailing",  "\"\\ud800\"",   "\"\\udc00x\"", "\"tab\there\"", "\"\\x41\"",
        "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"open",
    };
    for (const char* b : broken) EXPECT_THROW(name_of(b), RecordError) << b;
    // All but one of these break the number grammar. 1e400 is well formed, but lies beyond the
    // largest double, about 1.8e308, and must be refused rather than become infinity.
    for (const char* num : {"01", "-", "1.", ".5", "1e", "+1", "0x10", "1e400", "Infinity"})
        EXPECT_THROW(parse_records("[{\"name\": \"a\", \"base\": [], \"x\": " + std::string(num) +
                                   ", \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0}]"),
                     RecordError)
            << num;
}

// Tests quote these values literally in the expected project text and fingerprint, so a change
// here must be made there too. The start code holds a line break and the end code Cyrillic
// letters, to exercise escaping. Callers get their own copy and may alter it.
CutSettings full_cut() {
    CutSettings c;
    c.feed = 300.0;
    c.kerf = 0.25;
    c.start_x = -5.5;
    c.start_y = 0.0;
    c.dwell = 2.0;
    c.return_home = true;
    c.mode = "top";
    c.margin = 10.0;
    c.area_w = 600.0;
    c.area_h = 400.0;
    c.start_code = "G21\nM3";
    c.end_code = "M5 ; крај";
    return c;
}

TEST(ProjectFile, OneLineWithKeysInOrderAndNonAsciiAsIs) {
    const std::string text = project_text({CutObject("Ж", {square(1)})}, full_cut());
    // The line break inside start_code must appear as a backslash and an n, never as a raw line
    // feed.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with this prefix.
    EXPECT_EQ(text.rfind("{\"app\": \"Kolvena\", \"format\": 1, \"version\": \"3.0.1\", \"objects\": [{\"name\": \"Ж\", ", 0), 0u);
    // Whole reals keep their ".0", so 300.0 is not written as 300. The pattern includes both
    // closing braces, which makes the cut settings the last key.
    EXPECT_NE(text.find("\"cut\": {\"feed\": 300.0, \"kerf\": 0.25, \"start_x\": -5.5, \"start_y\": 0.0, \"dwell\": 2.0, "
                        "\"return_home\": true, \"mode\": \"top\", \"margin\": 10.0, \"area_w\": 600.0, \"area_h\": 400.0, "
                        "\"start_code\": \"G21\\nM3\", \"end_code\": \"M5 ; крај\"}}"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '}');
}

TEST(ProjectFile, RealsReadBackExactly) {
    CutObject o("x", {square(1)});
    CutSettings wide = full_cut();  // the largest area, so that 9,876 m away is still within reach
    wide.area_w = wide.area_h = 10000.0;
    // The values need many digits or an exponent; a writer that stopped at six digits would turn
    // 1.0 / 3.0 into 0.333333 and fail. The comparison is exact, and rot takes the negative of the
    // same value.
    for (const double v : {0.1, 1.0 / 3.0, 1e-300, 1234567.891234567, -2.5e-7, 9.87654321e6}) {
        o.x = v;
        o.rot = -v;
        const Project p = parse_project(project_text({o}, wide));
        EXPECT_EQ(p.objects[0].x, v);
        EXPECT_EQ(p.objects[0].rot, -v);
    }
}

TEST(ProjectFile, RoundTripAndFingerprint) {
    const std::vector<CutObject> objs = {nested(), CutObject("b", {square(3)})};
    const std::string text = project_text(objs, full_cut());
    const Project p = parse_project(text);
    ASSERT_EQ(p.objects.size(), 2u);
    expect_same(objs[0], p.objects[0]);
    EXPECT_EQ(*p.cut, full_cut());
    // The objects read back have rounded bases and the source objects do not, yet the fingerprints
    // agree, because it too works at the stored precision.
    EXPECT_EQ(project_fingerprint(p.objects, *p.cut), project_fingerprint(objs, full_cut()));
    EXPECT_EQ(project_text(p.objects, *p.cut), text) << "a saved project saves again byte for byte";

    const std::string fp = project_fingerprint(objs, full_cut());
    // With the version left out, the same content gives the same fingerprint whatever version is
    // written in the file.
    EXPECT_EQ(fp.find("version"), std::string::npos);
    // Keys are sorted here, unlike in the project text: "cut" follows "app", and area_h comes
    // before area_w.
    EXPECT_EQ(fp.rfind("{\"app\": \"Kolvena\", \"cut\": {\"area_h\": 400.0, \"area_w\": 600.0, ", 0), 0u) << fp;
    std::vector<CutObject> moved = objs;
    // The x of that corner goes from 3 to 3.00001, which still rounds to 3.0. The next step makes
    // it 3.00101, stored as 3.001, so the fingerprint must change.
    moved[1].base[0][1].x += 0.00001;  // below the stored precision
    EXPECT_EQ(project_fingerprint(moved, full_cut()), fp);
    moved[1].base[0][1].x += 0.001;
    EXPECT_NE(project_fingerprint(moved, full_cut()), fp);
    CutSettings kerf = full_cut();
    kerf.kerf = 0.3;
    EXPECT_NE(project_fingerprint(objs, kerf), fp);
}

TEST(ProjectFile, TextParametersKeepTheirKeyOrder) {
    // Written by hand: in the order of the text tool's defaults, and in an order of its own.
    const std::string defaults =
        R"({"text": "MIRA", "family": "Arial", "bold": true, "italic": false, "height": 100.0, "spacing": 0.0, )"
        R"("line": 120.0, "align": 0, "base": false, "base_h": 20.0, "base_overlap": 3.0, "base_margin": 10.0, )"
        R"("sym_scale": 100.0, "inserts": {}})";
    const std::string own = R"({"height": 50.0, "text": "A", "line": 100.0, "family": "Arial", "align": 1, )"
                            R"("bold": false, "italic": true, "spacing": 1.5})";
    for (const std::string& params : {defaults, own}) {
        // Must match the writer's output byte for byte, including the space after commas and
        // colons and the ".0" of whole reals, because the result is compared as a string.
        const std::string record = R"({"name": "Tekst: MIRA", "base": [[[0.0, 0.0], [1.0, 0.0], [1.0, 1.0], )"
                                   R"([0.0, 0.0]]], "x": 1.5, "y": 2.5, "sx": 1.0, "sy": 1.0, "rot": 0.0, "text": )" +
                                   params + "}";
        SCOPED_TRACE(params);
        // Clipboard: records read and written again.
        const std::vector<CutObject> objs = parse_records("[" + record + "]");
        ASSERT_EQ(objs.size(), 1u);
        std::string again;
        write_record(again, objs[0], {false, false});
        EXPECT_EQ(again, record);
        // Projects, and a record handed over already parsed.
        const std::string project = project_text(objs, full_cut());
        EXPECT_NE(project.find(params), std::string::npos) << project;
        EXPECT_EQ(project_text(parse_project(project).objects, full_cut()), project);
        // Goes from object to tree to object and back with no text in between, so key order must
        // survive in the tree itself.
        EXPECT_EQ(json_text(obj_to_dict(obj_from_dict(obj_to_dict(objs[0])))), record);
        // What the text tool gets as its last record (dumped and parsed as the settings keep it).
        EXPECT_EQ(json_text(Params::parse(objs[0].text->dump())), params);
    }
}

TEST(ProjectFile, MissingObjectsAndCut) {
    // A missing "cut" leaves the optional empty, while a "cut" with a few keys gives settings in
    // which the other fields stay unset. Callers have to tell the two apart.
    const Project p = parse_project("{\"app\": \"Kolvena\"}");
    EXPECT_TRUE(p.objects.empty());
    EXPECT_FALSE(p.cut);
    const Project partial = parse_project("{\"cut\": {\"kerf\": 1.5}}");
    ASSERT_TRUE(partial.cut);
    EXPECT_EQ(partial.cut->kerf, 1.5);
    EXPECT_FALSE(partial.cut->feed);
}

// For example, nest(3) gives "[[[]]]". The depth must not be negative, as the cast would turn it
// into a huge count.
std::string nest(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

TEST(ProjectFile, HostileTextsAreRefusedWithAMessage) {
    const std::string good = project_text({nested()}, full_cut());
    struct Case {
        const char* name;
        std::string text;
    };
    // Several cases are valid JSON of the wrong shape, so a correct grammar is not enough. The
    // deeply nested ones guard against unbounded recursion: a stack overflow cannot be caught and
    // would end the whole test program.
    const Case cases[] = {
        {"empty", ""},
        {"truncated", good.substr(0, good.size() / 2)},
        {"bad UTF-8 in a name", "{\"objects\": [{\"name\": \"\xff\xfe\", \"base\": [], \"x\": 0, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0}]}"},
        {"not an object", "[1, 2]"},
        {"objects is a string", "{\"objects\": \"many\"}"},
        {"object where contours belong", "{\"objects\": [{\"name\": \"a\", \"base\": {\"a\": 1}, \"x\": 0, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0}]}"},
        {"string where a number belongs", "{\"objects\": [{\"name\": \"a\", \"base\": [], \"x\": \"0\", \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0}]}"},
        {"1e400", "{\"objects\": [{\"name\": \"a\", \"base\": [[[1e400, 0]]], \"x\": 0, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0}]}"},
        {"NaN", "{\"objects\": [{\"name\": \"a\", \"base\": [], \"x\": NaN, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0}]}"},
        {"100000 levels", "{\"objects\": " + nest(100000) + "}"},
        {"100000 levels in text", "{\"objects\": [{\"name\": \"a\", \"base\": [], \"x\": 0, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0, \"text\": " + nest(100000) + "}]}"},
        {"cut is a list", "{\"objects\": [], \"cut\": []}"},
        {"feed is a string", "{\"cut\": {\"feed\": \"fast\"}}"},
        {"return_home is a number", "{\"cut\": {\"return_home\": 1}}"},
        {"start code is a number", "{\"cut\": {\"start_code\": 7}}"},
        {"missing sy", "{\"objects\": [{\"name\": \"a\", \"base\": [], \"x\": 0, \"y\": 0, \"sx\": 1, \"rot\": 0}]}"},
    };
    for (const Case& c : cases) {
        try {
            parse_project(c.text);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const RecordError& e) {
            EXPECT_GT(std::string(e.what()).size(), 5u) << c.name;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": escaped as " << e.what();
        }
    }
}

TEST(ProjectFile, FilesTooLargeOrMissingAreRefusedBeforeReading) {
    QTemporaryDir dir;
    const std::filesystem::path big = dir.filePath("big.kvn").toStdString();
    {
        // The inner block closes the stream, so the file has its full size before read_project
        // looks at it.
        std::ofstream f(big, std::ios::binary);
        // 200 shifted left by 20 is 209,715,200 bytes; the seek alone does not lengthen the file,
        // the one byte put after it does.
        f.seekp(static_cast<std::streamoff>(200u << 20));  // 200 MB, sparse
        f.put('}');
    }
    EXPECT_THROW(read_project(big), RecordError);
    EXPECT_THROW(read_project(dir.filePath("none.kvn").toStdString()), RecordError);
}

TEST(ProjectFile, AtomicWritesFromManyThreadsEachLeaveAWholeFile) {
    // Each writer has a temporary file of its own: the target ends as one whole version.
    QTemporaryDir dir;
    const std::filesystem::path p = dir.filePath("t.kvn").toStdString();
    std::vector<std::string> versions;
    // Versions differ in letter and in length, so a file mixed from two writers, or cut short,
    // equals none of them.
    for (int i = 0; i < 8; ++i) versions.push_back(std::string(100000 + i, static_cast<char>('a' + i)));
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    // The threads hold references to these strings, so the list must not change until they are
    // joined.
    for (const std::string& v : versions)
        writers.emplace_back([&p, &v, &failures] {
            for (int k = 0; k < 5; ++k) {
                // An exception leaving a thread's function would end the program, so failures are
                // counted here and checked on the main thread.
                try {
                    write_file_atomic(p, v);
                } catch (const RecordError&) {
                    ++failures;
                }
            }
        });
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    std::ifstream f(p, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration; the empty braces
    // stand for the end iterator.
    const std::string s((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(std::find(versions.begin(), versions.end(), s), versions.end()) << "one writer's whole text";
    // Hidden files are listed too, so a leftover temporary with a leading dot would also be seen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"t.kvn"});
}

TEST(ProjectFile, AtomicWriteReplacesAndRefusesAMissingFolder) {
    QTemporaryDir dir;
    const std::filesystem::path p = dir.filePath("a.kvn").toStdString();
    write_file_atomic(p, "old");
    write_file_atomic(p, "new content");
    std::ifstream f(p);
    std::string s((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(s, "new content");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.kvn"}) << "no temporary file stays";
    // A missing parent folder is an error; it is not created on the way.
    EXPECT_THROW(write_file_atomic(dir.filePath("no/such/b.kvn").toStdString(), "x"), RecordError);
    // A target that cannot be replaced (a folder) leaves the folder as it was and no ".tmp".
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.kvn"));
    EXPECT_THROW(write_file_atomic(dir.filePath("folder.kvn").toStdString(), "x"), RecordError);
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.kvn")).isDir());
    // The filter lists files and not folders, so folder.kvn is rightly absent here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.kvn"}) << "no stray temporary file";
}

// A text written in pieces lands whole; a maker that fails after some pieces leaves the old file
// and no temporary, and its own exception comes out.
TEST(ProjectFile, AtomicWriteInPiecesIsWholeOrNothing) {
    QTemporaryDir dir;
    const std::filesystem::path p = dir.filePath("a.nc").toStdString();
    // This form hands the maker a function to call once for each piece. The empty piece in the
    // middle must add nothing and must not end the text.
    write_file_atomic(p, [](const PieceWriter& write) {
        for (const char* piece : {"G21\n", "", "G90\n"}) write(piece);
    });
    // Opens the file anew on each call, so it shows what the target holds at that moment; binary
    // mode keeps line ends as written.
    const auto content = [&] {
        std::ifstream f(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), {});
    };
    EXPECT_EQ(content(), "G21\nG90\n");
    EXPECT_THROW(write_file_atomic(p,
                                   [](const PieceWriter& write) {
                                       // A megabyte goes out before the failure, so the maker
                                       // stops with a good part of the text already handed over.
                                       write(std::string(1 << 20, 'x'));
                                       throw std::length_error("maker failed");
                                   }),
                 std::length_error);
    EXPECT_EQ(content(), "G21\nG90\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.nc"}) << "no stray temporary file";
}

}  // namespace
}  // namespace kv::test
