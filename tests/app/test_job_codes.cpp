// The start and end code at a job's start, through the window on the virtual machine: a code
// that would change the machine (a settings write, reset, sleep) is refused with its line,
// and an opened project's codes that differ from the user's own are shown in the confirmation.
#include "machine_fixture.h"

#include "project_file.h"

#include <QFile>
#include <QTemporaryDir>

namespace kv::test {
namespace {

using JobCodes = MachineTest;

const QString TAIL = " ne se prakja vo rabota; prati ja so 'kolvena-cli send' ili od konzolata.";

TEST_F(JobCodes, CodeThatChangesTheMachineIsRefusedWithItsLine) {
    add_drawing();
    connect_sim();
    struct Case {
        const char *start, *end;
        QString says;  // empty: the confirmation comes
    };
    const Case cases[] = {
        {"$RST=*", "M5", "Start kodot: Linija 1: sistemskata komanda $RST=*" + TAIL},
        {"M3 S1000", "M5\n\n$110 = 500 (faster)", "Krajniot kod: Linija 3: sistemskata komanda $110=500" + TAIL},
        {"G21\r\n$slp", "", "Start kodot: Linija 2: sistemskata komanda $SLP" + TAIL},
        {"$H\n$X\nG10 L20 P1 X0 Y0", "M5", ""},
    };
    boxes.answer_ = QMessageBox::No;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        w->start_code = c.start;
        w->end_code = c.end;
        const std::size_t before = boxes.seen.size();
        click(w->job_panel()->b_start);
        ASSERT_EQ(boxes.seen.size(), before + 1);
        if (c.says.isEmpty()) {
            EXPECT_EQ(boxes.seen.back().icon, QMessageBox::Question) << boxes.last().toStdString();
        } else {
            EXPECT_EQ(boxes.seen.back().icon, QMessageBox::Warning);
            EXPECT_EQ(boxes.last(), c.says);
        }
        EXPECT_FALSE(w->jobs->running());
    }
}

class ProjectCodes : public MachineTest {
protected:
    // Opens a project holding one rectangle and the given codes (none when unset).
    void open_with(std::optional<std::string> start, std::optional<std::string> end) {
        CutSettings cut;
        cut.start_code = std::move(start);
        cut.end_code = std::move(end);
        CutObject o("r", {rect_ring(40, 30)});
        o.x = 100;
        o.y = 100;
        const QString path = dir.filePath("downloaded.kvn");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(project_text({o}, cut)));
        f.close();
        w->open_project(path);
        ASSERT_EQ(w->items.size(), 1u);
        plan();
    }
    // The confirmation's text, answered No.
    QString question() {
        boxes.answer_ = QMessageBox::No;
        const std::size_t before = boxes.seen.size();
        click(w->job_panel()->b_start);
        EXPECT_EQ(boxes.seen.size(), before + 1);
        EXPECT_FALSE(w->jobs->running());
        return boxes.last();
    }
    void own(const char* start, const char* end) {
        w->settings.setValue("start_code", start);
        w->settings.setValue("end_code", end);
        w->start_code = start;
        w->end_code = end;
    }
    QTemporaryDir dir;
};

TEST_F(ProjectCodes, ConfirmationShowsTheProjectsCodeWhereItDiffersFromTheUsersOwn) {
    own("M3 S1000", "M5");
    open_with("M3 S200\r\nG4 P1\n", std::nullopt);
    connect_sim();
    const QString q = question();
    EXPECT_TRUE(q.startsWith("VNIMANIE: otvoreniot proekt prakja svoj G-kod, razlicen od tvojot:\n\n"
                             "Start kod od proektot:\n    M3 S200\n    G4 P1\nTvojot start kod:\n    M3 S1000\n"))
        << q.toStdString();
    EXPECT_FALSE(q.contains("Kraen kod")) << "the end code is the user's own";
    EXPECT_TRUE(q.endsWith("Da pocne secenjeto?"));
    // Closing keeps the user's own codes as theirs: the project does not become the default.
    w->close();
    EXPECT_EQ(w->settings.value("start_code").toString(), "M3 S1000");
}

TEST_F(ProjectCodes, SameCodesOrNoneSayNothing) {
    own("M3 S1000", "M5");
    open_with("M3 S1000  \n", "M5\n\n");
    connect_sim();
    EXPECT_TRUE(question().startsWith("Pred da pocnes proveri:")) << "line ends and blank lines do not count";
    open_with(std::nullopt, std::nullopt);
    EXPECT_TRUE(question().startsWith("Pred da pocnes proveri:"));
    EXPECT_EQ(w->start_code, "M3 S1000  \n") << "a project without codes leaves those in use";

    // A project with other codes, then one without: the codes in use are still a project's.
    open_with("M3 S50", std::nullopt);
    open_with(std::nullopt, std::nullopt);
    EXPECT_TRUE(question().contains("Start kod od proektot:\n    M3 S50\n"));
}

}  // namespace
}  // namespace kv::test
