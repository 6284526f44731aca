// The planned path's items over the canvas (cut, leads, markers, played part): plain path
// items that clicks pass through, sized from the path's points alone, and drawn quickly when
// long, since the preview puts a new path of a hundred thousand points in after every edit
// and the playback repaints the view thirty times a second.
#pragma once

#include "screen_stroke.h"

#include <QGraphicsPathItem>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <vector>

namespace kv {

class PathItem : public QGraphicsPathItem {
public:
    // Line paths above this many elements are drawn the fast way (see paint); the markers'
    // circles keep Qt's own drawing.
    static constexpr int FAST_PAINT_ELEMENTS = 64;
    // Elements per run whose box decides whether the run is drawn at all.
    static constexpr int RUN = 256;

    PathItem();

    // Extends the path by more, which starts where the path ends; only the new part is drawn
    // into the kept picture, so a path that grows a little at a time stays cheap to show.
    void append(const QPainterPath& more);

    // The points' extent plus half the pen. Qt's own strokes the whole path to find it.
    QRectF boundingRect() const override;
    // Nothing: the path is never hit, so a click or a rubber band never strokes it.
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    struct Run {
        int first, last;  // element range, last included
        QRectF box;       // item coordinates, of the line into first too
    };
    // A run's elements from the one before it (where the line comes in) to its last, thinned
    // for the zoom band at _band_level (see ZoomBand); a sub-path that starts in the run
    // starts a new line. Runs are thinned alone, so a path grown by appends gets the points
    // the whole path would.
    struct RunBand {
        bool made = false;
        std::vector<QPointF> pts;  // item coordinates
        std::vector<char> starts;  // pts[i] starts a line
    };
    void _index() const;
    void _index_from(int first) const;
    const RunBand& _band(std::size_t run, int level) const;
    // Draws elements from first on that lie in reach (item coordinates) into the picture,
    // which shows the item at t (item to screen).
    void _draw(const QTransform& t, const QRectF& reach, int first) const;

    // The path the runs were made for; a copy shares the path's data, so a new path shows.
    mutable QPainterPath _indexed;
    mutable std::vector<Run> _runs;
    mutable std::vector<QPointF> _pts;   // the elements' points, read faster than the path's
    mutable std::vector<char> _moves;    // element i starts a sub-path
    mutable std::vector<RunBand> _bands;  // one per run
    mutable int _band_level = 0;
    mutable bool _curves = false;  // the path holds curves, which the fast paint cannot draw
    bool _grows = false;           // append was used: the picture covers the whole view

    // The picture of the path on screen, reused while only the view's position changes by
    // whole pixels; elements after _drawn are added to it, not redrawn.
    mutable KeptPicture _cache;
    mutable QTransform _cache_t;  // item to screen, when the picture was drawn
    mutable QRect _cache_rect;    // screen pixels it covers
    mutable QPen _cache_pen;
    mutable bool _cache_valid = false;
    mutable int _drawn = 0;       // elements in the picture
    // The line to the end of a growing path, left open for the next append: its points are
    // in the picture's pixels, up to element _tail_upto, of which the last run's first
    // _tail_fed band points went in (its last one, which more elements may still move, is
    // drawn but not in the line), its first _tail_shown kept points drawn.
    mutable ScreenLine _tail;
    mutable bool _tail_open = false;
    mutable int _tail_upto = -1;
    mutable int _tail_fed = 0;
    mutable int _tail_shown = 0;
};

}  // namespace kv
