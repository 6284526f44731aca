// The playback: wall-clock time times the speed factor moves the wire, the pause at start
// holds it, the slider shows and sets the time, a new path resets it, and the done path drawn
// in pieces is the same as the path drawn at once.
#include "preview_fixture.h"

#include <QGraphicsPathItem>
#include <QTest>

#include <cmath>
#include <numbers>

namespace kv::test {
namespace {

const QString PLAY = QStringLiteral("▶ Pregled");
const QString PAUSE = QStringLiteral("⏸ Pregled");

// Drives the player by hand, so that seconds of playback need no real waiting.
class Playback : public PreviewTest {
protected:
    // The wall clock moves on by s seconds before the next tick.
    void advance(double s) const {
        // tick() measures the time since last, so moving last back by s looks like s seconds gone
        // by. The real time since the previous tick is added on top, which is why times reached
        // this way are compared with a tolerance.
        w->player->last -= s;
        w->player->tick();
    }
    bool playing() const { return w->player->timer->isActive(); }
    void set_speed(const char* text) const { w->playback()->cb_pv_speed->setCurrentText(text); }
};

TEST_F(Playback, HundredMillimetresTakeTwoAndAHalfSecondsAtTenTimes) {
    hundred_mm_example();
    ASSERT_EQ(w->playback()->cb_pv_speed->currentText(), "10x") << "the speed at start";
    w->player->toggle();
    ASSERT_TRUE(playing());
    EXPECT_EQ(w->playback()->b_preview->text(), PAUSE);
    // 5 s of heating, then 100 mm at 5 mm/s, which takes 20 s.
    ASSERT_DOUBLE_EQ(w->player->data->total, 25.0);
    // The steps add up, so their order matters. At 10x the wall times reach 4, 15, 24 and 25.1 s.
    // The slider is the share of 25 s in thousandths: 4 s gives 160. The wire's place is the time
    // after heating times 5 mm/s: (15 - 5) * 5 = 50 mm.
    struct Step {
        const char* name;
        double wall;  // s since the last tick
        const char* label;
        int slider;
        bool playing;
    } steps[] = {
        {"heating at the start", 0.4, "0:04 / 0:25   X 0.0  Y 0.0   Zagrevanje na start", 160, true},
        {"halfway along the cut", 1.1, "0:15 / 0:25   X 50.0  Y 0.0   Rez po formata", 600, true},
        {"just before the end", 0.9, "0:24 / 0:25   X 95.0  Y 0.0   Rez po formata", 960, true},
        {"the end after 2.5 s", 0.11, "0:25 / 0:25   X 100.0  Y 0.0   Gotovo", 1000, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        advance(s.wall);
        EXPECT_EQ(w->playback()->lbl_pv->text(), s.label);
        EXPECT_EQ(w->playback()->pv_slider->value(), s.slider);
        EXPECT_EQ(playing(), s.playing);
        EXPECT_TRUE(w->marks.wire_item->isVisible());
    }
    // The last step overshoots to about 25.1 s, so this holds only if the time is cut off at the
    // total.
    EXPECT_DOUBLE_EQ(w->player->t, 25.0) << "the end is held exactly";
    EXPECT_EQ(w->playback()->b_preview->text(), PLAY);
    EXPECT_EQ(w->marks.wire_item->pos(), QPointF(100, 0));
}

TEST_F(Playback, SpeedBoxScalesWallClockTime) {
    hundred_mm_example();
    struct Case {
        const char* speed;
        double factor;
    } cases[] = {{"1x", 1}, {"2x", 2}, {"25x", 25}, {"100x", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        set_speed(c.speed);
        // Without the reset each speed would go on from the time the one before it reached.
        w->player->reset();
        w->player->toggle();
        advance(0.2);
        EXPECT_NEAR(w->player->t, std::min(0.2 * c.factor, 25.0), 0.01);
    }
}

TEST_F(Playback, StatusWordFollowsTheKindOfSpan) {
    put(square(10), 10, 10);  // lead 14.1 mm in, cut 40 mm, return 14.1 mm, at 5 mm/s
    plan();
    // Seeking builds the playback data, and the table below reads its total, so the data has to be
    // there first.
    w->player->seek(0);
    ASSERT_TRUE(w->player->data);
    struct Case {
        // At 5 mm/s the lead ends at about 2.8 s, the cut at 10.8 s and the return at 13.7 s, so
        // 1, 5 and 12 s each fall well inside one span.
        double t;  // s
        const char* status;
    } cases[] = {{1, "Vlez / premin"}, {5, "Rez po formata"}, {12, "Vrakjanje na start"}, {w->player->data->total, "Gotovo"}};
    for (const Case& c : cases) {
        // Setting t directly gives the exact second; the slider could only reach thousandths of
        // the total.
        w->player->t = c.t;
        w->player->render();
        EXPECT_TRUE(w->playback()->lbl_pv->text().endsWith(QString("   ") + c.status)) << c.t << " s: " << w->playback()->lbl_pv->text().toStdString();
    }
}

TEST_F(Playback, ChangingACutSettingStopsAndResets) {
    hundred_mm_example();
    w->player->toggle();
    advance(1.0);
    ASSERT_TRUE(playing());
    w->cut_panel()->sp_feed->setValue(400);
    // No plan() here: the edit itself has to lead to the reset once the quiet time is over. Play
    // stands at 10 s and would reach its end after another 1.5 s, so the zero time and the missing
    // data below tell a reset from a finished run.
    QTRY_VERIFY_WITH_TIMEOUT(!playing(), 2000);
    EXPECT_EQ(w->player->t, 0.0);
    EXPECT_FALSE(w->player->data);
    EXPECT_EQ(w->playback()->b_preview->text(), PLAY);
    EXPECT_EQ(w->playback()->pv_slider->value(), 0);
    EXPECT_TRUE(w->playback()->lbl_pv->text().isEmpty());
    EXPECT_FALSE(w->marks.wire_item->isVisible());
    EXPECT_TRUE(w->player->done_path().isEmpty());
}

TEST_F(Playback, SliderBeforePlayShowsTheWireAndPlayGoesOnFromThere) {
    hundred_mm_example();
    w->playback()->pv_slider->setValue(600);
    EXPECT_FALSE(playing());
    // 600 thousandths of 25 s is 15 s; less 5 s of heating that is 10 s of cutting, or 50 mm.
    EXPECT_DOUBLE_EQ(w->player->t, 15.0);
    EXPECT_TRUE(w->marks.wire_item->isVisible());
    EXPECT_EQ(w->marks.wire_item->pos(), QPointF(50, 0));

    w->player->toggle();
    advance(0.1);
    EXPECT_NEAR(w->player->t, 16.0, 0.01);
    w->playback()->pv_slider->setValue(200);  // moved by hand while playing
    EXPECT_TRUE(playing());
    // Slider 200 is 5 s, and 0.1 s at 10x adds one more. A player that ignored the slider would be
    // at 17 s.
    advance(0.1);
    EXPECT_NEAR(w->player->t, 6.0, 0.01);
}

TEST_F(Playback, PauseAndPlayAgainFromTheEnd) {
    hundred_mm_example();
    w->player->toggle();
    advance(0.5);
    w->player->toggle();
    EXPECT_FALSE(playing());
    EXPECT_EQ(w->playback()->b_preview->text(), PLAY);
    const double held = w->player->t;
    w->player->toggle();
    EXPECT_DOUBLE_EQ(w->player->t, held) << "play after a pause goes on";
    w->playback()->pv_slider->setValue(1000);
    // Moving the slider does not stop play, so the first toggle pauses at the end and the second
    // one plays again.
    w->player->toggle();
    w->player->toggle();
    EXPECT_DOUBLE_EQ(w->player->t, 0.0) << "play at the end starts again";
}

TEST_F(Playback, NothingToPlayWithoutAPath) {
    plan();
    w->player->toggle();
    EXPECT_FALSE(playing());
    w->playback()->pv_slider->setValue(400);
    EXPECT_FALSE(w->player->data);
    EXPECT_FALSE(w->marks.wire_item->isVisible());
}

TEST_F(Playback, MachineTraceDrawingClearedOnPlayButItsPointsStay) {
    hundred_mm_example();
    // The recorded points and their drawing are kept apart, so each is filled here and checked on
    // its own.
    w->trace = {{1, 1}, {2, 2}};
    QPainterPath drawn;
    drawn.lineTo(2, 2);
    w->marks.trace_item->setPath(drawn);
    w->player->toggle();
    EXPECT_TRUE(w->marks.trace_item->path().isEmpty());
    EXPECT_EQ(w->trace.size(), 2u);
}

// Every point of the done path in order, with the repeats where its pieces meet dropped.
std::vector<QPointF> points_of(const QPainterPath& p) {
    std::vector<QPointF> out;
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPointF q = p.elementAt(i);
        if (out.empty() || QLineF(out.back(), q).length() > 1e-9) out.push_back(q);
    }
    return out;
}

// The path points up to the wire, worked out from the segments alone.
std::vector<QPointF> expected_done(const CutPath& segs, double distance) {
    // segs must not be empty, as the first point is taken unchecked.
    const Polyline pts = path_points(segs);
    std::vector<QPointF> out{QPointF(pts[0].x, pts[0].y)};
    double run = 0;
    for (std::size_t k = 1; k < pts.size(); ++k) {
        const double d = dist(pts[k - 1], pts[k]);
        // A distance that ends exactly on a point is not greater, so that point is added and the
        // next segment gives f = 0. With points at 0, 10 and 20 mm and a distance of 10, the
        // position then equals the last point and is dropped below. d cannot be zero here as long
        // as distance is at least run.
        if (run + d > distance) {
            const double f = (distance - run) / d;
            const QPointF pos(pts[k - 1].x + f * (pts[k].x - pts[k - 1].x), pts[k - 1].y + f * (pts[k].y - pts[k - 1].y));
            if (QLineF(out.back(), pos).length() > 1e-9) out.push_back(pos);
            return out;
        }
        run += d;
        out.push_back(QPointF(pts[k].x, pts[k].y));
    }
    // Reached when the distance covers the whole path, so every point is done.
    return out;
}

TEST_F(Playback, DonePathGrownInPiecesEqualsThePathDrawnAtOnce) {
    Polyline ring;
    for (int i = 0; i <= 1000; ++i) {
        // The modulo makes the last point exactly equal to the first, which closes the ring
        // without a rounding gap.
        const double a = 2 * std::numbers::pi * (i % 1000) / 1000;
        ring.push_back({50 + 50 * std::cos(a), 50 + 50 * std::sin(a)});
    }
    put(CutObject("krug", {ring}), 100, 100);
    plan();
    // The player keeps its state from one value to the next, so the order is part of the test:
    // small steps forward (130 to 131), steps back (500 to 499), long jumps and both ends. The
    // done path has to shrink as well as grow.
    for (int value : {0, 100, 130, 131, 500, 499, 20, 999, 1000, 300, 301, 0, 750}) {
        SCOPED_TRACE(value);
        w->player->seek(value);
        ASSERT_TRUE(w->player->data);
        // While heating, the time less the dwell is negative; the clamp holds the wire at the
        // start.
        const double distance = std::clamp((w->player->t - w->player->data->dwell) * w->player->data->v, 0.0, w->player->data->cum.back());
        const std::vector<QPointF> got = points_of(w->player->done_path());
        const std::vector<QPointF> want = expected_done(w->segs, distance);
        if (want.size() == 1) {  // at the start there is nothing to draw yet
            EXPECT_LE(got.size(), 1u);
            continue;
        }
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k].x(), want[k].x(), 1e-9) << k;
            EXPECT_NEAR(got[k].y(), want[k].y(), 1e-9) << k;
        }
        EXPECT_EQ(w->marks.wire_item->pos(), got.back());
    }
}

}  // namespace
}  // namespace kv::test
