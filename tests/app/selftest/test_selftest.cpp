// The self-test end to end: its report on a pass and on forced failures.
#include "selftest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

namespace kv::test {
namespace {

struct Report {
    // Stays -1 until run() stores selftest's return value, so it matches neither the expected 0
    // nor the expected 1.
    int code = -1;
    QByteArray bytes;
    // An empty report splits into one empty string, and a final break would add an empty last
    // entry, so the line count also shows a stray break at the end.
    QStringList lines() const { return QString::fromUtf8(bytes).split('\n'); }
};

// The self-test leaves its folder of test files in place, as it is meant to: here it goes
// into a temporary folder of the test's own, pointed at for the run.
class OwnTempFolder {
public:
    // Members are set up before the body runs, so old_ and had_ hold the state from before TMPDIR
    // is changed. had_ is needed because qgetenv returns an empty array both for an unset variable
    // and for one set to nothing.
    OwnTempFolder() : old_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR")) { qputenv("TMPDIR", dir_.path().toLocal8Bit()); }
    ~OwnTempFolder() {
        if (had_)
            qputenv("TMPDIR", old_);
        else
            qunsetenv("TMPDIR");
    }

private:
    // Removed after the destructor's body, when TMPDIR no longer points at it.
    QTemporaryDir dir_;
    QByteArray old_;
    bool had_;
};

Report run(const SelftestHooks& hooks = {}) {
    // Made before OwnTempFolder redirects TMPDIR, so the report's folder lies outside the one the
    // self-test writes its files into.
    QTemporaryDir dir;
    const OwnTempFolder tmp;
    const QString path = dir.filePath("izvestaj.txt");
    QFile stale(path);  // a report already there is replaced
    if (stale.open(QIODevice::WriteOnly)) stale.write("star izvestaj\n");
    stale.close();
    Report r;
    r.code = selftest(path, hooks);
    QFile f(path);
    // Read here because both temporary folders vanish on return; bytes stays empty if there is no
    // report to open.
    if (f.open(QIODevice::ReadOnly)) r.bytes = f.readAll();
    return r;
}

TEST(Selftest, PassingRunWritesTwelveLinesWithoutAFinalBreak) {
    const Report r = run();
    const QStringList l = r.lines();
    ASSERT_EQ(r.code, 0) << r.bytes.toStdString();
    ASSERT_EQ(l.size(), 12) << r.bytes.toStdString();
    const char* const starts[] = {"svg konturi: ", "dxf konturi: ", "tekst konturi: ", "delovi na bukvi: ",
                                  "vmetnat znak, parcinja so postament: 1", "proekt zacuvaj/otvori: OK",
                                  "slika png: 2 konturi", "slika jpg: 2 konturi", "pat auto: ", "pat top: ",
                                  "virtuelna masina: OK", "OK"};
    // Prefixes are enough for lines whose tail may vary. Indexing l up to 11 relies on the size
    // assertion above.
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(l[i].startsWith(starts[i])) << i << ": " << l[i].toStdString();
    EXPECT_EQ(l[0], "svg konturi: 2");
    EXPECT_EQ(l[1], "dxf konturi: 2");
    EXPECT_EQ(l[3], "delovi na bukvi: 8");
    EXPECT_FALSE(r.bytes.endsWith('\n'));
    EXPECT_FALSE(r.bytes.startsWith("\xef\xbb\xbf")) << "no byte-order mark";
}

TEST(Selftest, ThreeTracedContoursEndTheReportAfterThePngLine) {
    SelftestHooks hooks;
    // Repeats the first traced contour, so the 2 contours of a passing run become 3 and the step's
    // count check fails.
    hooks.traced = [](Polylines& p) { p.push_back(p.front()); };
    const Report r = run(hooks);
    EXPECT_EQ(r.code, 1);
    const QStringList l = r.lines();
    // indexOf gives -1 when the line is absent, so the comparison with 6 checks both its presence
    // and its place as the seventh line.
    const int png = static_cast<int>(l.indexOf("slika png: 3 konturi"));
    ASSERT_EQ(png, 6) << r.bytes.toStdString();
    EXPECT_FALSE(r.bytes.contains("slika jpg")) << "the JPEG is not tried after a failing PNG";
    const QString rest = l.mid(png + 1).join('\n');
    EXPECT_TRUE(rest.contains("konturata od slikata ne e tocna")) << rest.toStdString();
    EXPECT_TRUE(rest.contains("cekor 7")) << "the place: " << rest.toStdString();
    EXPECT_FALSE(r.bytes.endsWith('\n'));
}

TEST(Selftest, NonAsciiErrorTextIsWrittenAsUtf8) {
    SelftestHooks hooks;
    hooks.traced = [](Polylines&) { throw std::runtime_error("\xd0\xb3\xd1\x80\xd0\xb5\xd1\x88\xd0\xba\xd0\xb0 \xe2\x99\xa5"); };
    const Report r = run(hooks);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.bytes.contains("\xd0\xb3\xd1\x80\xd0\xb5\xd1\x88\xd0\xba\xd0\xb0 \xe2\x99\xa5")) << r.bytes.toStdString();
    EXPECT_TRUE(r.bytes.contains("std::runtime_error")) << "the error's kind";
    EXPECT_FALSE(r.bytes.contains("slika png")) << "the line comes only after the step's count is known";
    EXPECT_FALSE(r.bytes.endsWith('\n'));
}

TEST(Selftest, NoReportPathFails) { EXPECT_EQ(selftest(QString()), 1); }

}  // namespace
}  // namespace kv::test
