// GRBL's error and alarm codes in words: every code has its own plain-ASCII sentence, and only
// lines of the exact forms "error:N" and "ALARM:N" get one.
#include "grbl_codes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kv {
namespace {

// A console sentence: printable ASCII (the console and old Windows terminals show it as it
// is), starting with a capital and ending with a full stop.
void expect_sentence(const QString& t) {
    ASSERT_FALSE(t.isEmpty());
    for (QChar c : t) EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << t.toStdString();
    EXPECT_TRUE(t.front().isUpper() || t.front().isDigit() || t.front() == QLatin1Char('\'')) << t.toStdString();
    EXPECT_TRUE(t.endsWith(QLatin1Char('.'))) << t.toStdString();
}

TEST(GrblCodes, EveryErrorCodeHasItsOwnText) {
    std::map<QString, int> seen;
    for (int n = 1; n <= GRBL_ERROR_MAX; ++n) {
        SCOPED_TRACE(n);
        const QString t = grbl_error_text(n);
        expect_sentence(t);
        EXPECT_EQ(grbl_code_text(QStringLiteral("error:%1").arg(n)), t);
        if (n == 18 || n == 19) continue;  // unused in GRBL 1.1: one shared note
        auto [it, fresh] = seen.emplace(t, n);
        EXPECT_TRUE(fresh) << "same text as error " << it->second;
    }
    EXPECT_EQ(grbl_error_text(18), grbl_error_text(19));
}

TEST(GrblCodes, EveryAlarmCodeHasItsOwnText) {
    std::set<QString> seen;
    for (int n = 1; n <= GRBL_ALARM_MAX; ++n) {
        SCOPED_TRACE(n);
        const QString t = grbl_alarm_text(n);
        expect_sentence(t);
        EXPECT_EQ(grbl_code_text(QStringLiteral("ALARM:%1").arg(n)), t);
        EXPECT_TRUE(seen.insert(t).second);
    }
}

// The ones a foam cutter meets most, with what to do next.
TEST(GrblCodes, CommonCodesSayWhatToDo) {
    const QString alarm3 = grbl_code_text(QStringLiteral("ALARM:3"));
    EXPECT_TRUE(alarm3.contains(QStringLiteral("'Odkluci'")));
    EXPECT_TRUE(alarm3.contains(QStringLiteral("Home")));
    EXPECT_TRUE(grbl_code_text(QStringLiteral("ALARM:1")).contains(QStringLiteral("'Odkluci'")));
    EXPECT_TRUE(grbl_code_text(QStringLiteral("error:9")).contains(QStringLiteral("'Odkluci'")));
    EXPECT_TRUE(grbl_code_text(QStringLiteral("error:22")).contains(QStringLiteral("F")));
}

TEST(GrblCodes, OtherLinesHaveNoText) {
    for (const char* line : {"error:0", "error:39", "error:100", "error:", "error:-1", "error:2x", "error: 2",
                             "error: Bad number format", "ALARM:0", "ALARM:11", "ALARM:", "Alarm:3", "alarm:3",
                             "ok", "Grbl 1.1h ['$' for help]", "[MSG:Caution: Unlocked]", "error:000000020"}) {
        EXPECT_TRUE(grbl_code_text(QString::fromLatin1(line)).isEmpty()) << line;
    }
    EXPECT_TRUE(grbl_error_text(0).isEmpty());
    EXPECT_TRUE(grbl_error_text(GRBL_ERROR_MAX + 1).isEmpty());
    EXPECT_TRUE(grbl_alarm_text(0).isEmpty());
    EXPECT_TRUE(grbl_alarm_text(GRBL_ALARM_MAX + 1).isEmpty());
}

}  // namespace
}  // namespace kv
