// The playback: building its data from the path, the clock, the slider, and drawing the done
// path in frozen chunks plus a live tail.
#include "path_playback.h"

#include "corner_dwell.h"
#include "cut_job.h"
#include "path_item.h"
#include "playback_bar.h"

#include <QComboBox>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace kv {

namespace {

const QString PLAY = QStringLiteral("▶ Pregled");
const QString PAUSE = QStringLiteral("⏸ Pregled");

QString time_text(double seconds) { return QString::fromStdString(fmt_time(seconds / 60.0)); }

// How far along the path the wire is at playback time t (s), and whether it stands at a
// corner then: corner k is reached at its distance's travel time plus the k pauses before it.
std::pair<double, bool> distance_at(const PathPlayback::Data& pb, double t) {
    // Time since the start dwell ended, travel and corner pauses together; it stays 0 through the
    // dwell.
    const double moving = std::max(t - pb.dwell, 0.0);
    const std::vector<double>& c = pb.corners;
    if (pb.pause > 0.0 && !c.empty()) {
        // The pauses done by then: corner k's pause ends at c[k] / v + (k + 1) * pause.
        std::size_t lo = 0, hi = c.size();
        // Corner distances ascend, so the pause ends do too and can be searched by halves. With v
        // = 10 mm/s, corners at 50 and 100 mm and a pause of 2 s, the pauses end at 7 and 14 s:
        // moving = 6 leaves lo = 0 and stands at 50 mm, while moving = 9 gives lo = 1 and (9 - 2)
        // * 10 = 70 mm.
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (c[mid] / pb.v + static_cast<double>(mid + 1) * pb.pause <= moving) lo = mid + 1;
            else hi = mid;
        }
        // A corner at distance 0 passes the time test all through the dwell, when moving is 0; the
        // test on t keeps that from counting as a corner pause.
        if (lo < c.size() && t > pb.dwell && moving >= c[lo] / pb.v + static_cast<double>(lo) * pb.pause)
            return {c[lo], true};
        return {std::clamp((moving - static_cast<double>(lo) * pb.pause) * pb.v, 0.0, pb.cum.back()), false};
    }
    return {std::clamp(moving * pb.v, 0.0, pb.cum.back()), false};
}

}  // namespace

// The steady clock never steps back, so a change of the system time cannot make the playback jump.
double PathPlayback::now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

PathPlayback::PathPlayback(PlaybackBar* bar, const PathItems& marks, QObject* parent)
    : QObject(parent), _bar(bar), _marks(marks) {
    timer = new QTimer(this);
    timer->setInterval(33);
    connect(timer, &QTimer::timeout, this, &PathPlayback::tick);
    connect(_bar->b_preview, &QPushButton::clicked, this, &PathPlayback::toggle);
    connect(_bar->pv_slider, &QSlider::valueChanged, this, &PathPlayback::seek);
    // The frozen part takes the done item's pen and height once, here, so the two look like one
    // line. The done item must already be in a scene, which then owns the new item.
    auto* fz = new PathItem;
    fz->setPen(_marks.done_item->pen());
    fz->setZValue(_marks.done_item->zValue());
    _marks.done_item->scene()->addItem(fz);
    frozen = fz;
    _bar->cb_pv_speed->setEnabled(true);
    _bar->pv_slider->setEnabled(true);
}

std::optional<PathPlayback::Data> PathPlayback::build(const CutPath& segs, double feed, double dwell, const CornerDwell& cd) {
    Data pb;
    const std::vector<char> corner = cd.pause > 0.0 ? corner_points(segs, cd.angle) : std::vector<char>{};
    std::vector<std::size_t> corner_pts;  // index into pts of each corner
    std::size_t raw = 0;
    for (const PathSegment& s : segs) {
        const Data::Kind k = s.kind == SegKind::cut ? Data::CUT : s.kind == SegKind::return_ ? Data::RETURN : Data::LEAD;
        for (const Point& p : s.points) {
            // raw counts every input point, skipped repeats included, because the corner flags are
            // numbered that way. The size test also covers the empty list used without pauses.
            const bool at_corner = raw < corner.size() && corner[raw];
            ++raw;
            if (pb.pts.empty() || dist(pb.pts.back(), p) >= 1e-6) {
                // The first point adds no kind, so kinds stays one shorter than pts and can be
                // indexed by span.
                if (!pb.pts.empty()) pb.kinds.push_back(k);
                pb.pts.push_back(p);
            }
            // A corner flagged on a skipped repeat goes to the point kept in its place.
            if (at_corner) corner_pts.push_back(pb.pts.size() - 1);
        }
    }
    if (pb.pts.size() < 2) return std::nullopt;
    pb.cum.reserve(pb.pts.size());
    pb.cum.push_back(0.0);
    for (std::size_t i = 1; i < pb.pts.size(); ++i) pb.cum.push_back(pb.cum.back() + dist(pb.pts[i - 1], pb.pts[i]));
    // The floor of 1 mm/min keeps v above zero, since times are found by dividing by it.
    pb.v = std::max(feed, 1.0) / 60.0;
    pb.dwell = dwell;
    pb.pause = cd.pause;
    pb.corners.reserve(corner_pts.size());
    for (std::size_t i : corner_pts) pb.corners.push_back(pb.cum[i]);
    // For example, 100 mm at 300 mm/min (5 mm/s) with a 3 s dwell and two 1 s corners gives 3 + 20
    // + 2 = 25 s.
    pb.total = pb.dwell + pb.cum.back() / pb.v + static_cast<double>(pb.corners.size()) * pb.pause;
    return pb;
}

void PathPlayback::toggle() {
    if (timer->isActive()) {
        timer->stop();
        _bar->b_preview->setText(PLAY);
        return;
    }
    if (!data && source) data = source();
    if (!data) return;
    _marks.trace_item->setPath(QPainterPath());  // the machine's trace would hide the played path
    if (t >= data->total - 1e-6) t = 0.0;  // play at the end starts again
    // The clock is read afresh so that the time spent paused is not played.
    last = now();
    timer->start();
    _bar->b_preview->setText(PAUSE);
}

void PathPlayback::tick() {
    if (!data) return;
    const double clock = now();
    // Measured time is added, not the timer's interval, so late or dropped ticks do not slow the
    // playback.
    t += (clock - last) * _bar->cb_pv_speed->currentData().toDouble();
    last = clock;
    if (t >= data->total) {
        t = data->total;
        timer->stop();
        _bar->b_preview->setText(PLAY);
    }
    render();
}

// Moves t only; a running timer goes on from there at its next tick.
void PathPlayback::seek(int value) {
    if (_updating) return;
    if (!data && source) data = source();
    if (!data) return;
    t = value / 1000.0 * data->total;
    render();
}

void PathPlayback::render() {
    if (!data) return;
    const Data& pb = *data;
    const std::vector<double>& cum = pb.cum;
    const auto [distance, at_corner] = distance_at(pb, t);
    const int last_span = static_cast<int>(pb.pts.size()) - 2;
    // The span that starts at or before distance. With cum = {0, 10, 30}, distance 10 gives span
    // 1; distance 30 would give 2, is clamped to 1, and f becomes 1, the path's end.
    const int i = std::clamp(static_cast<int>(std::upper_bound(cum.begin(), cum.end(), distance) - cum.begin()) - 1, 0,
                             last_span);
    const double span = cum[i + 1] - cum[i];
    const double f = span > 0.0 ? (distance - cum[i]) / span : 0.0;
    const Point& a = pb.pts[static_cast<std::size_t>(i)];
    const Point& b = pb.pts[static_cast<std::size_t>(i) + 1];
    const QPointF pos(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y));

    // The done path grows from where the last frame left it; only a step back rebuilds, and
    // then only the frozen part up to the step's piece.
    const auto point = [&pb](int k) {
        const Point& q = pb.pts[static_cast<std::size_t>(k)];
        return QPointF(q.x, q.y);
    };
    auto* fz = static_cast<PathItem*>(frozen);
    if (i < upto) {
        // Rounded down to a whole chunk: i = 300 keeps points 0 to 256. A frozen part that already
        // ends there or earlier is left alone.
        const int keep = i / CHUNK * CHUNK;
        if (keep < frozen_upto) {
            QPainterPath p;
            if (keep > 0) {
                p.reserve(keep + 1);
                p.moveTo(point(0));
                for (int k = 1; k <= keep; ++k) p.lineTo(point(k));
            }
            fz->setPath(p);
            frozen_upto = keep;
        }
        // Makes the tail start over from the frozen end below.
        upto = -1;
    }
    if (upto < 0) {
        tail = QPainterPath(point(frozen_upto));
        upto = frozen_upto;
    }
    // Going from 0 to i = 300 freezes at 128 and 256 and leaves 256 to 300 in the tail. Each new
    // tail starts at the point just frozen, as PathItem::append requires.
    for (int k = upto + 1; k <= i; ++k) {
        tail.lineTo(point(k));
        if (k % CHUNK == 0) {
            fz->append(tail);
            frozen_upto = k;
            tail = QPainterPath(point(k));
        }
    }
    upto = std::max(upto, i);
    // The wire's position goes into a copy, as it usually lies inside a span and must not stay in
    // the tail as a point.
    QPainterPath live = tail;
    live.lineTo(pos);
    _marks.done_item->setPath(live);
    _marks.wire_item->setPos(pos);
    _marks.wire_item->show();

    {
        const bool was = _updating;
        // setValue calls seek at once; unguarded, that would round t to a thousandth of the total
        // and render again.
        _updating = true;
        _bar->pv_slider->setValue(pb.total > 0.0 ? static_cast<int>(std::lround(t / pb.total * 1000.0)) : 0);
        _updating = was;
    }
    QString status;
    if (t < pb.dwell)
        status = "Zagrevanje na start";
    else if (at_corner)
        status = "Pauza vo agol";
    else if (distance >= cum.back() - 1e-6)
        status = "Gotovo";
    else
        switch (pb.kinds[static_cast<std::size_t>(i)]) {
            case Data::CUT: status = "Rez po formata"; break;
            case Data::LEAD: status = "Vlez / premin"; break;
            case Data::RETURN: status = "Vrakjanje na start"; break;
        }
    _bar->lbl_pv->setText(QString("%1 / %2   X %3  Y %4   %5")
                        .arg(time_text(t), time_text(pb.total), QString::number(pos.x(), 'f', 1),
                             QString::number(pos.y(), 'f', 1), status));
}

void PathPlayback::reset() {
    timer->stop();
    _bar->b_preview->setText(PLAY);
    data.reset();
    t = 0.0;
    frozen->setPath(QPainterPath());
    frozen_upto = 0;
    tail = QPainterPath();
    upto = -1;
    _marks.done_item->setPath(QPainterPath());
    _marks.wire_item->hide();
    const bool was = _updating;
    // Without the guard, seek would fetch new data from source and draw the wire again just after
    // it was cleared.
    _updating = true;
    _bar->pv_slider->setValue(0);
    _updating = was;
    _bar->lbl_pv->clear();
}

// The done item's path runs on to the wire's position, so the result does too; the two parts stay
// separate sub-paths that meet at the frozen end.
QPainterPath PathPlayback::done_path() const {
    QPainterPath all;
    all.addPath(frozen->path());
    all.addPath(_marks.done_item->path());
    return all;
}

}  // namespace kv
