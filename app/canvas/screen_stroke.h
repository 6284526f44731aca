// Antialiased lines of a pen's width drawn straight into an ARGB32 picture: the fast paint of
// outlines and paths with tens of thousands of points, which QPainter strokes far more slowly
// (its one-pixel line drawer blends pixel by pixel, and wider pens go through its general
// stroker). Coordinates and widths are in the picture's pixels.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPolygonF>

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kv {

// A line on screen built point by point, leaving out each point that the line drawn without
// it passes within TOL_PX of: at a far zoom thousands of points share a few pixels, and a
// smooth curve needs a point every few pixels only. Each run of points left out lies within
// TOL_PX of the chord that replaces it (measured across the chord's first direction, which
// bounds the distance), so the drawn line strays from the true one by less than half a pixel.
class ScreenLine {
public:
    static constexpr double TOL_PX = 0.25;

    // Starts a new line at p, dropping what was built.
    void start(QPointF p);
    // The next point; a line's last point is always kept (see points()).
    void add(QPointF p);
    // The kept points, the last one added included; empty if no point was added.
    const QPolygonF& points();
    // Points from kept point from on, the last one added included, leaving the line open for
    // more (a path that grows draws what it has, then goes on where the whole path would).
    QPolygonF so_far(int from) const;
    // The same with then added last, as the line would end there, leaving this line as it is.
    QPolygonF so_far(int from, QPointF then) const;
    int kept() const { return static_cast<int>(_out.size()); }

private:
    void _open(QPointF p);

    QPolygonF _out;       // kept points; the last is the current chord's start
    QPointF _base;        // that last one, read without the list's checks
    QPointF _end;         // the chord's end so far, the last point added
    bool _pending = false;  // _end is not in _out yet
    bool _aimed = false;    // the chord has a first direction (a point beyond TOL_PX)
    double _ux = 1, _uy = 0;  // that direction
    // The slopes across it (lo_n / lo_d to hi_n / hi_d) that pass every point left out
    // closely enough.
    double _lo_n = 0, _lo_d = 1, _hi_n = 0, _hi_d = 1;
    double _far = 0;          // farthest point along it so far
};

// A transparent ARGB32 premultiplied picture in memory kept from one drawing to the next: a
// picture of a new size (each zoom gives the item a new extent on screen) reuses the memory
// instead of taking megabytes afresh from the system, page by page.
class KeptPicture {
public:
    // The picture, size device pixels at dpr, every pixel transparent. Pictures handed out
    // before are void.
    QImage& clear(QSize size, double dpr);
    QImage& image() { return _img; }
    const QImage& image() const { return _img; }

private:
    std::vector<std::uint32_t> _mem;
    QImage _img;
};

// A contour's points thinned once for a band of zooms, so that a repaint at a new zoom in that
// band runs its screen line over a few points instead of all of them. The band holds scales
// (device pixels per unit) from 2^level to 2^(level + 1); a point is left out when the line
// without it passes within half of TOL_PX of it at the band's largest scale, so the band's
// points and the screen line over them together stray at most 1.5 TOL_PX from the true line.
struct ZoomBand {
    static int level(double scale) { return std::ilogb(std::max(scale, 1e-12)); }
    // The largest of the two axes' scales of t (which may flip, but neither shears nor turns).
    static double scale(const QTransform& t);
    // pts (n of them, in item units) thinned for the band at level.
    static QPolygonF thin(const QPointF* pts, int n, int level);
};

class ScreenStroke {
public:
    // img: Format_ARGB32_Premultiplied, transparent or holding only lines of this colour
    // (a pixel with more alpha is taken to be covered more). width: of the line (pixels,
    // below 1 a fainter one-pixel line); dashes: lengths (pixels) on, off, on, ... along each
    // line, empty for a solid line.
    ScreenStroke(QImage& img, const QColor& color, double width, std::vector<double> dashes = {});

    // Draws an open line through n points; a closed contour repeats its first point at the
    // end. Ends are square, as Qt's default caps; the dash pattern starts afresh on each
    // line. Each pixel keeps the largest coverage any line gave it, so joins and crossings
    // are not darker than the line.
    void add(const QPointF* pts, int n);
    void add(const QPolygonF& line) { add(line.constData(), static_cast<int>(line.size())); }

private:
    // reach_a, reach_b: how far the segment goes on past a and b along its major axis
    // (pixels), at most the square cap's; -1: the cap's.
    void _segment(QPointF a, QPointF b, double reach_a, double reach_b);
    double _joint_reach(QPointF a, QPointF b, QPointF c) const;
    // The segment from (am, an) by (dm, dn), |dm| >= |dn|, with m the column and n the row
    // (swapped when upright).
    void _walk(double am, double an, double dm, double dn, bool upright, double reach_a, double reach_b);
    void _dashed(const QPointF* pts, int n);

    int _w, _h;
    uchar* _bits;  // the picture's pixels
    std::size_t _bpl;
    std::uint32_t _ink[256];  // the colour, premultiplied, at each coverage (255: full)
    double _half;             // half the width (pixels), at least half a pixel
    double _peak;             // coverage of a pixel on the centre line (below 1 for thin lines)
    std::vector<double> _dashes;
};

}  // namespace kv
