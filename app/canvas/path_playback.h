// The playback of the planned path without a machine: the wire moves along the path by
// wall-clock time at the chosen speed, the part already passed is drawn green, and the
// playback bar's slider shows and sets the time. It draws into the window's path items.
#pragma once

#include "gcode.h"
#include "geometry.h"

#include <QObject>
#include <QPainterPath>

#include <functional>
#include <optional>
#include <vector>

class QGraphicsPathItem;
class QTimer;

namespace kv {

class PlaybackBar;

// The canvas items of the path and the machine: the planned cut and its entries, the start
// marker, the machine's cross, the travelled path, and the playback's done path and wire.
struct PathItems {
    QGraphicsPathItem *cut_item = nullptr, *lead_item = nullptr, *start_item = nullptr, *machine_item = nullptr;
    QGraphicsPathItem *trace_item = nullptr, *done_item = nullptr, *wire_item = nullptr;
};

class PathPlayback : public QObject {
    Q_OBJECT
public:
    // What a playback runs on, built from the planned path.
    struct Data {
        enum Kind : unsigned char { CUT, LEAD, RETURN };
        std::vector<Point> pts;   // all path points, repeats (< 1e-6 mm) skipped
        std::vector<Kind> kinds;  // per span i (pts[i] to pts[i+1]): its end point's segment kind
        std::vector<double> cum;  // length along pts (mm), cum[0] = 0
        double v = 0.0;           // mm/s
        double dwell = 0.0;       // s at the start
        double total = 0.0;       // s
        std::vector<double> corners;  // mm along pts where the wire pauses at a corner, in order
        double pause = 0.0;           // s at each corner
    };
    // The path at feed (mm/min) with the start pause dwell (s) and the corner pauses; absent
    // for a path of fewer than two distinct points.
    static std::optional<Data> build(const CutPath& segs, double feed, double dwell, const CornerDwell& corners);

    // marks: the window's items; the done path and the wire are drawn into them.
    PathPlayback(PlaybackBar* bar, const PathItems& marks, QObject* parent = nullptr);

    // Where the data comes from when a playback starts (the window's current path).
    std::function<std::optional<Data>()> source;

    std::optional<Data> data;
    double t = 0.0;           // playback time (s of machine time)
    QTimer* timer = nullptr;
    double last = 0.0;        // last wall-clock reading (s, monotonic)
    // The done path is a frozen part that grows by CHUNK spans at a time (a PathItem that
    // draws only what it grows by) plus a short live tail in the done item, so a frame neither
    // rebuilds nor redraws the whole path so far.
    static constexpr int CHUNK = 128;
    QGraphicsPathItem* frozen = nullptr;  // a PathItem: points 0 ... frozen_upto
    int frozen_upto = 0;
    QPainterPath tail;  // from pts[frozen_upto] to pts[upto]
    int upto = -1;      // last whole point in the done path (-1: none)

    void toggle();
    void tick();
    void seek(int value);
    void render();
    // Back to the start, nothing drawn: a new path or a job takes the canvas.
    void reset();
    // The whole done path (frozen pieces and tail), as one path; for checks and pictures.
    QPainterPath done_path() const;
    static double now();

private:
    PlaybackBar* _bar;
    PathItems _marks;
    bool _updating = false;  // the playback moves its own slider
};

}  // namespace kv
