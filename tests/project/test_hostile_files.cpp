// Hostile texts for the readers, generated here: nesting far beyond the limit where a copy
// would overflow the stack, repeated keys (which made error context quadratic), contours that
// hold nothing to cut, and objects placed absurdly far out.
#include "json_text.h"
#include "project_file.h"
#include "record_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::test {
namespace {

// Builds JSON texts by joining string fragments, hands them to the project, clipboard and plain
// JSON readers, and checks the message that each refusal carries. Each reader is wrapped in a
// lambda that drops its result, and refusal() turns the outcome into a string, so a table of named
// cases can be checked in one loop. Texts that must be accepted are checked on the parsed result
// or by the absence of an exception. The last test reads no text and compares cut settings
// directly. The tests share only constants and builders, so their order does not matter.
const std::string REC_KEYS = "\"base\": [[[0, 0], [10, 0], [10, 10], [0, 0]]], \"x\": 0, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0";

// The brackets balance, so depth is the only thing wrong with the text: deep(3) gives "[[[]]]".
std::string deep(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// extra lands just before the closing brace, so it must be empty or begin with a comma. It may
// repeat a key already written here, which the repeated-key test uses.
std::string text_record(const std::string& extra) {
    return "{\"text\": \"A\", \"family\": \"Arial\", \"bold\": false, \"italic\": false, \"height\": 100, "
           "\"spacing\": 0, \"line\": 120, \"align\": 0" + extra + "}";
}

// The message of the RecordError that reading text throws, or a failure.
template <typename Read>
std::string refusal(Read read, const std::string& text) {
    try {
        // Only a RecordError becomes a message; an exception of another type leaves this function
        // and fails the test.
        read(text);
    } catch (const RecordError& e) {
        return e.what();
    }
    // This contains none of the fragments the tests search for, so a text wrongly accepted fails
    // its check and shows why.
    return "(accepted)";
}

const auto read_project_text = [](const std::string& t) { parse_project(t); };
const auto read_clipboard = [](const std::string& t) { parse_records(t); };
const auto read_any = [](const std::string& t) { parse_json(t); };

TEST(HostileJson, DeepNestingIsRefusedBeforeAnyCopy) {
    const std::string levels = deep(140000);
    const std::string under_text = "{\"text\": {\"x\": " + levels + "}}";
    // The insert's key is a single character, U+E000 from the private use area, written as its
    // three UTF-8 bytes.
    const std::string in_insert =
        text_record(", \"inserts\": {\"\xee\x80\x80\": {\"name\": \"a\", \"polys\": [], \"extra\": " + levels + "}}");
    // Left open after "text": each case adds the value and then closes the record and whatever
    // surrounds it.
    const std::string record_with = "{\"name\": \"a\", " + REC_KEYS + ", \"text\": ";
    struct Case {
        const char* name;
        std::string message;
    };
    // All six texts are read while this table is filled, before the first message is checked.
    const Case cases[] = {
        {"text record file", refusal(read_any, under_text)},
        {"text record with a deep insert", refusal(read_any, in_insert)},
        {"project, under text", refusal(read_project_text, "{\"objects\": [" + record_with + "{\"x\": " + levels + "}}]}")},
        {"project, inside an insert", refusal(read_project_text, "{\"objects\": [" + record_with + in_insert + "}]}")},
        {"clipboard, inside an insert", refusal(read_clipboard, "[" + record_with + in_insert + "}]")},
        {"project, under cut", refusal(read_project_text, "{\"cut\": {\"feed\": " + levels + "}}")},
    };
    for (const Case& c : cases) EXPECT_NE(c.message.find("premnogu dlaboko vgnezden"), std::string::npos) << c.name << ": " << c.message;
    EXPECT_TRUE(parse_json_or_discarded(under_text).is_discarded());
    EXPECT_TRUE(parse_json_or_discarded("{\"a\": 1").is_discarded());
    EXPECT_EQ(parse_json_or_discarded("{\"a\": [1, 2.5, \"b\"]}"), nlohmann::json::parse("{\"a\": [1, 2.5, \"b\"]}"));
    // Just inside the limit still reads.
    EXPECT_NO_THROW(parse_json(deep(MAX_JSON_DEPTH)));
}

TEST(HostileJson, RepeatedKeysAreRefused) {
    const std::string rec = "{\"name\": \"a\", " + REC_KEYS;
    struct Case {
        const char* name;
        std::string text;
    };
    // The repeats sit at different levels: the record, the whole project, the cut settings and the
    // text record. "parts" has the same value both times, so equal values do not excuse a repeat.
    const Case cases[] = {
        {"x twice", "{\"objects\": [" + rec + ", \"x\": 5}]}"},
        {"name twice", "{\"objects\": [" + rec + ", \"name\": \"b\"}]}"},
        {"parts twice", "{\"objects\": [" + rec + ", \"parts\": [], \"parts\": []}]}"},
        {"objects twice", "{\"objects\": [], \"objects\": [" + rec + "}]}"},
        {"a cut field twice", "{\"cut\": {\"kerf\": 1, \"kerf\": 2}}"},
        {"a text key twice", "{\"objects\": [" + rec + ", \"text\": " + text_record(", \"height\": 5") + "}]}"},
    };
    for (const Case& c : cases) {
        const std::string msg = refusal(read_project_text, c.text);
        EXPECT_NE(msg.find("dva pati"), std::string::npos) << c.name << ": " << msg;
    }
}

TEST(HostileJson, LongNameWithRepeatedKeysFailsWithAShortMessage) {
    // The shape that took seconds: every key's message context copied the whole name.
    std::string text = "{\"objects\": [{\"name\": \"" + std::string(4u << 20, 'N') + "\"";
    // With a name of 4,194,304 characters, one copy for each of the 20,000 keys would move about
    // 84 GB.
    for (int i = 0; i < 20000; ++i) text += ", \"x\": 1";
    text += "}]}";
    const std::string msg = refusal(read_project_text, text);
    EXPECT_NE(msg.find("\"x\" e zapisan dva pati"), std::string::npos) << msg.substr(0, 200);
    EXPECT_LT(msg.size(), 200u) << "the name is shortened in the message";
}

TEST(HostileJson, ContoursWithNothingToCutAreDroppedAsRead) {
    const std::string text = "[{\"name\": \"a\", \"base\": [[], [[1, 1]], [[2, 2], [2, 2], [2, 2]], "
                             "[[0, 0], [5, 0], [5, 5], [0, 0]], [[1, 1], [3, 3]]], \"x\": 0, \"y\": 0, \"sx\": 1, \"sy\": 1, \"rot\": 0}]";
    const std::vector<CutObject> objs = parse_records(text);
    ASSERT_EQ(objs.size(), 1u);
    // Dropped are the empty contour, the single point and the point given three times. This stops
    // the test on a wrong count, because the next lines index both survivors, which keep their
    // order.
    ASSERT_EQ(objs[0].base.size(), 2u) << "the ring and the open line stay";
    EXPECT_EQ(objs[0].base[0].size(), 4u);
    EXPECT_EQ(objs[0].base[1], (Polyline{{1, 1}, {3, 3}}));
}

TEST(HostileJson, ObjectsFarBeyondTheWorkAreaAreRefused) {
    const std::string square = "\"base\": [[[0, 0], [40, 0], [40, 40], [0, 0]]], \"y\": 0, \"sy\": 1, \"rot\": 0";
    // square leaves out x and sx, so the caller must give both, each once.
    const auto rec = [&](const std::string& x_sx) { return "{\"name\": \"daleku\", " + square + ", " + x_sx + "}"; };
    const std::string far_x = rec("\"x\": 9000000, \"sx\": 1");
    // 9 km out: beyond 1000 x a 600 mm area, within 1000 x the largest one.
    EXPECT_EQ(refusal(read_project_text, "{\"objects\": [" + far_x + "], \"cut\": {\"area_w\": 600.0}}"),
              "Objekt \"daleku\": Objektot e predaleku od rabotnata povrsina.");
    EXPECT_NO_THROW(parse_project("{\"objects\": [" + far_x + "]}"));
    EXPECT_NO_THROW(parse_records("[" + far_x + "]"));
    // Scaled a million times: 40 km wide, beyond any area.
    EXPECT_NE(refusal(read_clipboard, "[" + rec("\"x\": 0, \"sx\": 1000000") + "]").find("predaleku"), std::string::npos);
}

TEST(HostileJson, ProjectCodeThatDiffersFromTheUsersOwnIsShown) {
    CutSettings p;
    EXPECT_TRUE(differing_codes(p, "G21", "M5").empty()) << "a project without codes keeps the user's";
    // Trimmed, this is the same two lines as the user's "G21\nG90", despite the CR, the two blanks
    // and the empty last line.
    p.start_code = "G21\r\nG90  \n\n";
    p.end_code = "M5";
    EXPECT_TRUE(differing_codes(p, "G21\nG90", "M5\n").empty()) << "line ends and trailing blanks do not count";
    p.start_code = "$H\nG21";
    p.end_code = "";
    const auto d = differing_codes(p, "G21", "M5");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].what, "Start kod");
    EXPECT_EQ(d[0].project, "$H\nG21");
    EXPECT_EQ(d[0].own, "G21");
    EXPECT_EQ(d[1].what, "Kraen kod");
    EXPECT_EQ(d[1].project, "");
}

}  // namespace
}  // namespace kv::test
