// The playback: the wire moves along the planned path by wall-clock time at the chosen speed,
// the part already passed is drawn green, and the slider shows and sets the time.
#include "main_window.h"

#include "cut_panel.h"

#include "job_panel.h"
#include "playback_bar.h"

#include "corner_dwell.h"
#include "cut_job.h"
#include "path_item.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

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
std::pair<double, bool> distance_at(const MainWindow::Playback& pb, double t) {
    const double moving = std::max(t - pb.dwell, 0.0);
    const std::vector<double>& c = pb.corners;
    if (pb.pause > 0.0 && !c.empty()) {
        // The pauses done by then: corner k's pause ends at c[k] / v + (k + 1) * pause.
        std::size_t lo = 0, hi = c.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (c[mid] / pb.v + static_cast<double>(mid + 1) * pb.pause <= moving) lo = mid + 1;
            else hi = mid;
        }
        if (lo < c.size() && t > pb.dwell && moving >= c[lo] / pb.v + static_cast<double>(lo) * pb.pause)
            return {c[lo], true};
        return {std::clamp((moving - static_cast<double>(lo) * pb.pause) * pb.v, 0.0, pb.cum.back()), false};
    }
    return {std::clamp(moving * pb.v, 0.0, pb.cum.back()), false};
}

}  // namespace

double MainWindow::_pv_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void MainWindow::_connect_playback() {
    pv_timer = new QTimer(this);
    pv_timer->setInterval(33);
    connect(pv_timer, &QTimer::timeout, this, &MainWindow::pv_tick);
    connect(_jobp->playback->b_preview, &QPushButton::clicked, this, &MainWindow::pv_toggle);
    connect(_jobp->playback->pv_slider, &QSlider::valueChanged, this, &MainWindow::pv_seek);
    auto* frozen = new PathItem;
    frozen->setPen(marks.done_item->pen());
    frozen->setZValue(marks.done_item->zValue());
    marks.done_item->scene()->addItem(frozen);
    _pv_frozen = frozen;
    _jobp->playback->cb_pv_speed->setEnabled(true);
    _jobp->playback->pv_slider->setEnabled(true);
}

std::optional<MainWindow::Playback> MainWindow::_pv_build() const {
    Playback pb;
    const CornerDwell cd = _corner_dwell();
    const std::vector<char> corner = cd.pause > 0.0 ? corner_points(segs, cd.angle) : std::vector<char>{};
    std::vector<std::size_t> corner_pts;  // index into pts of each corner
    std::size_t raw = 0;
    for (const PathSegment& s : segs) {
        const Playback::Kind k = s.kind == "cut" ? Playback::CUT : s.kind == "return" ? Playback::RETURN : Playback::LEAD;
        for (const Point& p : s.points) {
            const bool at_corner = raw < corner.size() && corner[raw];
            ++raw;
            if (pb.pts.empty() || dist(pb.pts.back(), p) >= 1e-6) {
                if (!pb.pts.empty()) pb.kinds.push_back(k);
                pb.pts.push_back(p);
            }
            if (at_corner) corner_pts.push_back(pb.pts.size() - 1);
        }
    }
    if (pb.pts.size() < 2) return std::nullopt;
    pb.cum.reserve(pb.pts.size());
    pb.cum.push_back(0.0);
    for (std::size_t i = 1; i < pb.pts.size(); ++i) pb.cum.push_back(pb.cum.back() + dist(pb.pts[i - 1], pb.pts[i]));
    pb.v = std::max(_cutp->sp_feed->value(), 1.0) / 60.0;
    pb.dwell = _cutp->sp_dwell->value();
    pb.pause = cd.pause;
    pb.corners.reserve(corner_pts.size());
    for (std::size_t i : corner_pts) pb.corners.push_back(pb.cum[i]);
    pb.total = pb.dwell + pb.cum.back() / pb.v + static_cast<double>(pb.corners.size()) * pb.pause;
    return pb;
}

void MainWindow::pv_toggle() {
    if (pv_timer->isActive()) {
        pv_timer->stop();
        _jobp->playback->b_preview->setText(PLAY);
        return;
    }
    if (segs.empty()) return;
    if (!pv_data) pv_data = _pv_build();
    if (!pv_data) return;
    marks.trace_item->setPath(QPainterPath());  // the machine's trace would hide the played path
    if (pv_t >= pv_data->total - 1e-6) pv_t = 0.0;  // play at the end starts again
    _pv_last = _pv_now();
    pv_timer->start();
    _jobp->playback->b_preview->setText(PAUSE);
}

void MainWindow::pv_tick() {
    if (!pv_data) return;
    const double now = _pv_now();
    pv_t += (now - _pv_last) * _jobp->playback->cb_pv_speed->currentData().toDouble();
    _pv_last = now;
    if (pv_t >= pv_data->total) {
        pv_t = pv_data->total;
        pv_timer->stop();
        _jobp->playback->b_preview->setText(PLAY);
    }
    pv_render();
}

void MainWindow::pv_seek(int value) {
    if (_updating || segs.empty()) return;
    if (!pv_data) pv_data = _pv_build();
    if (!pv_data) return;
    pv_t = value / 1000.0 * pv_data->total;
    pv_render();
}

void MainWindow::pv_render() {
    if (!pv_data) return;
    const Playback& pb = *pv_data;
    const std::vector<double>& cum = pb.cum;
    const auto [distance, at_corner] = distance_at(pb, pv_t);
    const int last_span = static_cast<int>(pb.pts.size()) - 2;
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
    auto* frozen = static_cast<PathItem*>(_pv_frozen);
    if (i < _pv_upto) {
        const int keep = i / PV_CHUNK * PV_CHUNK;
        if (keep < _pv_frozen_upto) {
            QPainterPath p;
            if (keep > 0) {
                p.reserve(keep + 1);
                p.moveTo(point(0));
                for (int k = 1; k <= keep; ++k) p.lineTo(point(k));
            }
            frozen->setPath(p);
            _pv_frozen_upto = keep;
        }
        _pv_upto = -1;
    }
    if (_pv_upto < 0) {
        _pv_tail = QPainterPath(point(_pv_frozen_upto));
        _pv_upto = _pv_frozen_upto;
    }
    for (int k = _pv_upto + 1; k <= i; ++k) {
        _pv_tail.lineTo(point(k));
        if (k % PV_CHUNK == 0) {
            frozen->append(_pv_tail);
            _pv_frozen_upto = k;
            _pv_tail = QPainterPath(point(k));
        }
    }
    _pv_upto = std::max(_pv_upto, i);
    QPainterPath live = _pv_tail;
    live.lineTo(pos);
    marks.done_item->setPath(live);
    marks.wire_item->setPos(pos);
    marks.wire_item->show();

    {
        const bool was = _updating;
        _updating = true;
        _jobp->playback->pv_slider->setValue(pb.total > 0.0 ? static_cast<int>(std::lround(pv_t / pb.total * 1000.0)) : 0);
        _updating = was;
    }
    QString status;
    if (pv_t < pb.dwell)
        status = "Zagrevanje na start";
    else if (at_corner)
        status = "Pauza vo agol";
    else if (distance >= cum.back() - 1e-6)
        status = "Gotovo";
    else
        switch (pb.kinds[static_cast<std::size_t>(i)]) {
            case Playback::CUT: status = "Rez po formata"; break;
            case Playback::LEAD: status = "Vlez / premin"; break;
            case Playback::RETURN: status = "Vrakjanje na start"; break;
        }
    _jobp->playback->lbl_pv->setText(QString("%1 / %2   X %3  Y %4   %5")
                        .arg(time_text(pv_t), time_text(pb.total), QString::number(pos.x(), 'f', 1),
                             QString::number(pos.y(), 'f', 1), status));
}

void MainWindow::pv_reset() {
    if (!pv_timer || !_jobp) return;  // still under construction
    pv_timer->stop();
    _jobp->playback->b_preview->setText(PLAY);
    pv_data.reset();
    pv_t = 0.0;
    _pv_frozen->setPath(QPainterPath());
    _pv_frozen_upto = 0;
    _pv_tail = QPainterPath();
    _pv_upto = -1;
    marks.done_item->setPath(QPainterPath());
    marks.wire_item->hide();
    const bool was = _updating;
    _updating = true;
    _jobp->playback->pv_slider->setValue(0);
    _updating = was;
    _jobp->playback->lbl_pv->clear();
}

QPainterPath MainWindow::pv_done_path() const {
    QPainterPath all;
    all.addPath(_pv_frozen->path());
    all.addPath(marks.done_item->path());
    return all;
}

}  // namespace kv
