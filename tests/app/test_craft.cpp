// The hot-wire craft settings in the window: corner pauses in the cut box, the program, the
// time estimate, the playback, the settings store and projects; the kerf calibration dialog
// and its test piece; and that with everything off the program and projects are as before.
#include "preview_fixture.h"

#include "corner_dwell.h"
#include "cut_job.h"
#include "gcode.h"
#include "kerf_dialog.h"
#include "project_file.h"
#include "record_reader.h"

#include <QDialogButtonBox>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>

namespace kv::test {
namespace {

class Craft : public PreviewTest {
protected:
    // A 50 mm square away from the start, planned.
    void square_job() const {
        put(square(50), 100, 100);
        plan();
    }
    static std::size_t count_lines(const GcodeProgram& g, std::string_view line) {
        std::size_t n = 0;
        for (std::string_view l : g) n += l == line;
        return n;
    }
    // The cut record as the window would have written it before corner pauses existed.
    CutSettings cut_without_corners() const {
        CutSettings c = w->_cut_dict();
        c.corner_dwell.reset();
        c.corner_angle.reset();
        return c;
    }
};

TEST_F(Craft, DefaultsLeaveTheProgramAndTheProjectAsBefore) {
    EXPECT_EQ(w->cut_panel()->sp_cdwell->value(), 0.0);
    EXPECT_EQ(w->cut_panel()->sp_cangle->value(), 60.0);
    EXPECT_FALSE(w->cut_panel()->sp_cangle->isEnabled()) << "the angle means nothing without a pause";
    put(square(50), 100, 100);
    put(CutObject("zvezda", {{{0, 0}, {30, 5}, {10, 12}, {25, 30}, {0, 15}, {-25, 30}, {-10, 12}, {-30, 5}, {0, 0}}}),
        300, 200);
    w->cut_panel()->sp_dwell->setValue(2);
    w->start_code = "M3 S1000";
    w->end_code = "M5";
    plan();
    ASSERT_FALSE(w->segs.empty());
    const GcodeProgram before = kv::make_gcode(w->segs, w->cut_panel()->sp_feed->value(), w->cut_panel()->sp_dwell->value(),
                                               w->start_code.toStdString(), w->end_code.toStdString());
    EXPECT_EQ(w->make_gcode().text(), before.text());

    // The export writes the same bytes.
    QTemporaryDir dir;
    QString error;
    const QString file = dir.filePath("a.nc");
    ASSERT_TRUE(w->write_gcode(file, error)) << error.toStdString();
    std::ifstream in(file.toStdString(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), before.text());

    // The project and its fingerprint have no corner keys.
    const std::string text = project_text(w->doc().objects(), w->_cut_dict());
    EXPECT_EQ(text.find("corner_"), std::string::npos);
    EXPECT_EQ(text, project_text(w->doc().objects(), cut_without_corners()));
    EXPECT_EQ(w->_fingerprint().toStdString(), project_fingerprint(w->doc().objects(), cut_without_corners()));
    // Nor does a changed angle while the pause is off.
    w->cut_panel()->sp_cangle->setValue(90);
    EXPECT_EQ(project_text(w->doc().objects(), w->_cut_dict()), text);
    EXPECT_EQ(w->make_gcode().text(), before.text());
}

TEST_F(Craft, CornerPauseGoesIntoTheProgramTheEstimateAndThePlayback) {
    square_job();
    const QString info_before = w->cut_panel()->lbl_info->text();
    w->player->toggle();  // a playback under way is reset by the change
    w->cut_panel()->sp_cdwell->setValue(0.5);
    EXPECT_TRUE(w->cut_panel()->sp_cangle->isEnabled());
    EXPECT_TRUE(w->preview_timer->isActive()) << "the change schedules a preview";
    plan();
    const std::size_t n = count_corners(w->segs, 60);
    ASSERT_GE(n, 3u);
    const GcodeProgram g = w->make_gcode();
    EXPECT_EQ(count_lines(g, "G4 P0.5"), n);
    EXPECT_EQ(g, kv::make_gcode(w->segs, w->cut_panel()->sp_feed->value(), 0, {}, {}, CornerDwell{0.5, 60}));

    // The estimate holds the pauses (and says how many there are).
    const double minutes = estimate_minutes(w->segs, w->cut_panel()->sp_feed->value(), 0, CornerDwell{0.5, 60});
    EXPECT_TRUE(w->cut_panel()->lbl_info->text().contains("~" + QString::fromStdString(fmt_time(minutes)))) << w->cut_panel()->lbl_info->text().toStdString();
    EXPECT_TRUE(w->cut_panel()->lbl_info->text().contains(QString("Pauzi vo agli: %1").arg(n)));
    EXPECT_NE(w->cut_panel()->lbl_info->text(), info_before);

    // The playback: the wire stands at each corner for the pause, in machine time.
    ASSERT_FALSE(w->player->data);
    w->player->seek(0);
    ASSERT_TRUE(w->player->data);
    const PathPlayback::Data& pb = *w->player->data;
    ASSERT_EQ(pb.corners.size(), n);
    EXPECT_NEAR(pb.total, pb.cum.back() / pb.v + 0.5 * static_cast<double>(n), 1e-9);
    const double c0 = pb.corners[0], c1 = pb.corners[1];
    const struct {
        const char* name;
        double t;         // s
        double distance;  // mm along the path where the wire is then
        bool pausing;
    } steps[] = {
        {"just before the first corner", c0 / pb.v - 0.1, c0 - 0.1 * pb.v, false},
        {"within the first pause", c0 / pb.v + 0.25, c0, true},
        {"after the first pause", c0 / pb.v + 0.5 + 0.2, c0 + 0.2 * pb.v, false},
        {"within the second pause", c1 / pb.v + 0.5 + 0.1, c1, true},
        {"after two pauses", c1 / pb.v + 1.0 + 0.3, c1 + 0.3 * pb.v, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        w->player->t = s.t;
        w->player->render();
        // The wire's place on the path at that distance.
        std::size_t i = 0;
        while (i + 2 < pb.cum.size() && pb.cum[i + 1] <= s.distance) ++i;
        const double f = (s.distance - pb.cum[i]) / (pb.cum[i + 1] - pb.cum[i]);
        const Point a = pb.pts[i], b = pb.pts[i + 1];
        EXPECT_NEAR(w->marks.wire_item->pos().x(), a.x + f * (b.x - a.x), 1e-6);
        EXPECT_NEAR(w->marks.wire_item->pos().y(), a.y + f * (b.y - a.y), 1e-6);
        EXPECT_EQ(w->playback()->lbl_pv->text().endsWith("Pauza vo agol"), s.pausing) << w->playback()->lbl_pv->text().toStdString();
    }
}

TEST_F(Craft, CornerSettingsPersistInTheStoreAndInProjects) {
    w->cut_panel()->sp_cdwell->setValue(1.5);
    w->cut_panel()->sp_cangle->setValue(45);
    ASSERT_TRUE(w->close());
    w = std::make_unique<MainWindow>();
    EXPECT_EQ(w->cut_panel()->sp_cdwell->value(), 1.5);
    EXPECT_EQ(w->cut_panel()->sp_cangle->value(), 45);
    EXPECT_TRUE(w->cut_panel()->sp_cangle->isEnabled());

    // In a project: the two keys at the end of the cut record, read back as written.
    put(square(50), 100, 100);
    const std::string text = project_text(w->doc().objects(), w->_cut_dict());
    EXPECT_NE(text.find("\"end_code\": \"\", \"corner_dwell\": 1.5, \"corner_angle\": 45.0}}"), std::string::npos)
        << text;
    const Project p = parse_project(text);
    ASSERT_TRUE(p.cut);
    EXPECT_EQ(p.cut->corner_dwell, 1.5);
    EXPECT_EQ(p.cut->corner_angle, 45);
    const QString fp = w->_fingerprint();
    w->cut_panel()->sp_cdwell->setValue(0.5);
    EXPECT_NE(w->_fingerprint(), fp) << "the pause belongs to the project";
    w->_apply_cut(*p.cut);
    EXPECT_EQ(w->_fingerprint(), fp);

    // A cut record without them is one made with the pause off.
    CutSettings old = *p.cut;
    old.corner_dwell.reset();
    old.corner_angle.reset();
    w->_apply_cut(old);
    EXPECT_EQ(w->cut_panel()->sp_cdwell->value(), 0.0);
    EXPECT_EQ(w->cut_panel()->sp_cangle->value(), 45) << "the angle is left as it was";
    // Later windows of this test program start from the defaults again.
    w->settings.remove("corner_dwell");
    w->settings.remove("corner_angle");
}

TEST_F(Craft, HostileCornerValuesAreClampedOrRefused) {
    const std::string head = R"({"format": 1, "objects": [], "cut": {)";
    struct Case {
        const char* name;
        const char* cut;
        double pause, angle;  // as the fields show it; pause < 0: refused
    } cases[] = {
        {"too long a pause", R"("corner_dwell": 99, "corner_angle": 400)", 5, 170},
        {"a negative pause", R"("corner_dwell": -3, "corner_angle": 1)", 0, 10},
        {"too fine a pause", R"("corner_dwell": 0.04)", 0, 60},
        {"a pause as text", R"("corner_dwell": "dolgo")", -1, 0},
        {"an angle as true", R"("corner_dwell": 1, "corner_angle": true)", -1, 0},
        {"a huge number", R"("corner_dwell": 1e400)", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->cut_panel()->sp_cdwell->setValue(0);
        w->cut_panel()->sp_cangle->setValue(60);
        const std::string text = head + c.cut + "}}";
        if (c.pause < 0) {
            EXPECT_THROW(parse_project(text), RecordError);
            continue;
        }
        const Project p = parse_project(text);
        ASSERT_TRUE(p.cut);
        w->_apply_cut(*p.cut);
        EXPECT_EQ(w->cut_panel()->sp_cdwell->value(), c.pause);
        EXPECT_EQ(w->cut_panel()->sp_cangle->value(), c.angle);
    }
}

TEST_F(Craft, KerfDialogWorksOutTheKerfAndRefusesImplausibleMeasurements) {
    KerfDialog d(w.get(), 300);
    QPushButton* ok = d.buttons->button(QDialogButtonBox::Ok);
    struct Case {
        const char* name;
        double outer, hole;
        const char* shown;  // the result text, or the refusal
        bool accepted;
    } cases[] = {
        {"both agree", 49.5, 20.5, "Kerf od nadvoresnata sirina: 0.50 mm\nKerf od dupkata: 0.50 mm\nSredno: 0.50 mm", true},
        {"they differ", 49.6, 20.3, "Kerf od nadvoresnata sirina: 0.40 mm\nKerf od dupkata: 0.30 mm\nSredno: 0.35 mm", true},
        {"a piece larger than drawn", 50.2, 20.3,
         "Kerfot ne moze da bide negativen: proveri gi merkite (nadvoresnata sirina mora da bide najmnogu 50 mm, "
         "dupkata najmalku 20 mm).",
         false},
        {"an implausible kerf", 44, 20.5, "Kerf pogolem od 5 mm ne e verojaten: proveri gi merkite.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.sp_outer->setValue(c.outer);
        d.sp_hole->setValue(c.hole);
        EXPECT_EQ(d.lbl_result->text(), c.shown);
        EXPECT_EQ(ok->isEnabled(), c.accepted);
    }
}

TEST_F(Craft, KerfCalibrationPlacesThePieceOnceAndSetsTheKerf) {
    w->cut_panel()->sp_kerf->setValue(1.2);
    const std::size_t undo_before = w->doc().undo_steps().size();
    QAction* action = nullptr;
    for (QAction* a : w->findChildren<QAction*>())
        if (a->text() == "Kalibracija na kerf...") action = a;
    ASSERT_TRUE(action);
    const auto dialog = on_next_modal([](QDialog* d) {
        auto* k = qobject_cast<KerfDialog*>(d);
        ASSERT_TRUE(k);
        k->b_zero->click();
        k->sp_outer->setValue(49.62);
        k->sp_hole->setValue(20.34);  // 0.38 and 0.34
        k->accept();
    });
    // The kerf field is read in the dialog's callback, before OK sets it.
    double kerf_in_dialog = -1;
    QObject::connect(w->cut_panel()->sp_kerf, qOverload<double>(&QDoubleSpinBox::valueChanged), w.get(),
                     [&](double v) { if (kerf_in_dialog < 0) kerf_in_dialog = v; });
    action->trigger();
    ASSERT_TRUE(dialog->seen);
    EXPECT_EQ(dialog->cls, "kv::KerfDialog");
    EXPECT_EQ(kerf_in_dialog, 0.0) << "\"Postavi kerf 0\" set the kerf for the test cut";
    EXPECT_NEAR(w->cut_panel()->sp_kerf->value(), 0.36, 1e-9);

    ASSERT_EQ(w->items.size(), 1u);
    const CutObject& o = w->items[0]->obj;
    EXPECT_EQ(o.name, "Kerf test 50 x 50");
    ASSERT_EQ(o.base.size(), 2u);
    for (const Polyline& p : o.base) EXPECT_EQ(p.front(), p.back()) << "closed";
    const auto [wd, ht] = o.size();
    EXPECT_NEAR(wd, 50, 1e-9);
    EXPECT_NEAR(ht, 50, 1e-9);
    EXPECT_NEAR(o.x, (w->cut_panel()->sp_aw->value() - 50) / 2, 1e-9) << "centred in the work area";
    EXPECT_EQ(w->doc().undo_steps().size(), undo_before + 1) << "one undo step";

    // Opened again to type the measurements: no second piece, and Cancel leaves the kerf.
    const auto again = on_next_modal();
    action->trigger();
    ASSERT_TRUE(again->seen);
    EXPECT_EQ(w->items.size(), 1u);
    EXPECT_NEAR(w->cut_panel()->sp_kerf->value(), 0.36, 1e-9);
    w->undo();
    EXPECT_TRUE(w->items.empty());
}

}  // namespace
}  // namespace kv::test
