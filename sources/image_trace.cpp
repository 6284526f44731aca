#include "image_trace.h"

#include "topo_simplify.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace kv {

bool is_image(const std::string& path) {
    std::string low = path;
    std::transform(low.begin(), low.end(), low.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* ext : IMAGE_EXT) {
        const std::string e(ext);
        if (low.size() >= e.size() && low.compare(low.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

namespace {

// A JPEG whose data stops before the end-of-image marker decodes "successfully" with the
// missing part painted grey; such a file is refused instead of traced half.
bool jpeg_complete(const QByteArray& b) {
    const auto* d = reinterpret_cast<const unsigned char*>(b.constData());
    const long long n = b.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return false;
    long long i = 2;
    while (i + 1 < n) {
        if (d[i] != 0xFF) {  // stray bytes between segments: the decoder skips them too
            ++i;
            continue;
        }
        const unsigned char m = d[i + 1];
        if (m == 0xFF) {  // fill byte before a marker
            ++i;
            continue;
        }
        if (m == 0xD9) return true;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // markers without a length
            i += 2;
            continue;
        }
        if (i + 3 >= n) return false;
        const long long len = (static_cast<long long>(d[i + 2]) << 8) | d[i + 3];
        if (len < 2) return false;
        i += 2 + len;
        if (m != 0xDA) continue;
        // Entropy-coded data after a scan header runs to the next marker that is neither a
        // stuffed zero nor a restart marker.
        while (i + 1 < n) {
            if (d[i] == 0xFF && d[i + 1] != 0x00 && !(d[i + 1] >= 0xD0 && d[i + 1] <= 0xD7) && d[i + 1] != 0xFF)
                break;
            ++i;
        }
    }
    return false;
}

void set_allocation_limit() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Decoding is refused beyond this many megabytes whatever size a file declares.
    static const bool done = [] {
        QImageReader::setAllocationLimit(300);
        return true;
    }();
    (void)done;
#endif
}

}  // namespace

PixelArray pixel_array(const QImage& src) {
    const QImage img = src.format() == QImage::Format_RGBA8888 ? src : src.convertToFormat(QImage::Format_RGBA8888);
    PixelArray a;
    a.w = img.width();
    a.h = img.height();
    a.rgba.resize(static_cast<std::size_t>(a.w) * a.h * 4);
    const std::size_t row = static_cast<std::size_t>(a.w) * 4;
    for (int r = 0; r < a.h; ++r)
        std::copy_n(img.constScanLine(r), row, a.rgba.data() + static_cast<std::size_t>(r) * row);
    return a;
}

std::pair<QImage, PixelArray> load_image(const std::string& path) {
    set_allocation_limit();
    const QString qpath = QString::fromStdString(path);
    if (!QFileInfo(qpath).isFile()) throw ImageError(IMAGE_UNREADABLE);
    QImageReader reader(qpath);
    // Photos carry their orientation in EXIF; the shape should stand as the user sees it.
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (declared.isValid() &&
        static_cast<long long>(declared.width()) * declared.height() > MAX_SOURCE_PIXELS)
        throw ImageError(IMAGE_UNREADABLE);
    if (reader.format() == "jpeg" || reader.format() == "jpg") {
        QFile f(qpath);
        if (!f.open(QIODevice::ReadOnly) || !jpeg_complete(f.readAll())) throw ImageError(IMAGE_UNREADABLE);
    }
    QImage img = reader.read();
    if (img.isNull()) throw ImageError(IMAGE_UNREADABLE);
    if (std::max(img.width(), img.height()) > MAX_PX)
        img = img.scaled(MAX_PX, MAX_PX, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    img = img.convertToFormat(QImage::Format_RGBA8888);
    if (img.isNull()) throw ImageError(IMAGE_UNREADABLE);
    PixelArray arr = pixel_array(img);
    return {std::move(img), std::move(arr)};
}

Mask make_mask(const PixelArray& arr, const std::string& source, int threshold, bool invert) {
    const std::size_t n = static_cast<std::size_t>(arr.w) * arr.h;
    const std::uint8_t* px = arr.rgba.data();
    enum class Src { Dark, Light, Alpha } src = Src::Dark;
    if (source == "light") src = Src::Light;
    if (source == "alpha") src = Src::Alpha;
    if (source == "auto") {
        std::size_t clear = 0;  // alpha / 255 below 0.5
        for (std::size_t i = 0; i < n; ++i) clear += px[4 * i + 3] < 128;
        src = static_cast<double>(clear) > 0.02 * static_cast<double>(n) ? Src::Alpha : Src::Dark;
    }
    Mask m;
    m.w = arr.w;
    m.h = arr.h;
    m.v.resize(n);
    const double thr = threshold;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = px + 4 * i;
        const double a = p[3] / 255.0;
        bool on;
        if (src == Src::Alpha) {
            on = a > 0.5;
        } else {
            // Luminance laid over white, so a transparent pixel counts as white.
            const double l = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) * a + 255.0 * (1.0 - a);
            on = src == Src::Light ? l > thr : l < thr;
        }
        m.v[i] = on != invert;
    }
    return m;
}

namespace {

struct Run {
    int r, s, e;  // row, first column, one past the last
};

// The first column from c on that is set (fill false) or clear (fill true); w when there is
// none. Eight columns at a time where they are all 0 or all 1.
int skip_while(const std::uint8_t* row, int c, int w, bool fill) {
    const std::uint64_t all = fill ? 0x0101010101010101ull : 0;
    while (c + 8 <= w) {
        std::uint64_t word;
        std::memcpy(&word, row + c, 8);
        if (word != all) break;
        c += 8;
    }
    while (c < w && (row[c] != 0) == fill) ++c;
    return c;
}

std::vector<Run> runs_of(const Mask& m) {
    std::vector<Run> runs;
    for (int r = 0; r < m.h; ++r) {
        const std::uint8_t* row = m.v.data() + static_cast<std::size_t>(r) * m.w;
        int c = 0;
        while (c < m.w) {
            c = skip_while(row, c, m.w, false);
            if (c == m.w) break;
            const int s = c;
            c = skip_while(row, c, m.w, true);
            runs.push_back({r, s, c});
        }
    }
    return runs;
}

int find(std::vector<int>& parent, int i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

double shoelace(const Polyline& ring) {  // signed, over the ring's own closing point
    double s = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) s += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return s / 2;
}

}  // namespace

geos::Geom _union_of_runs(const Mask& m) {
    std::vector<geos::Geom> rects;
    for (const Run& run : runs_of(m)) {
        const double y0 = m.h - run.r - 1, y1 = m.h - run.r;
        rects.push_back(geos::polygon({{double(run.s), y0}, {double(run.e), y0}, {double(run.e), y1},
                                       {double(run.s), y1}, {double(run.s), y0}}));
    }
    if (rects.empty()) return nullptr;
    geos::Geom all = geos::collection(std::move(rects));
    return geos::unary_union(all.get());
}

namespace {

// Edge-connected components, found over the runs: runs of neighbouring rows that share a
// stretch of columns belong together. The union-find parents, each root its component's
// smallest run.
std::vector<int> join_runs(const std::vector<Run>& runs) {
    const int nr = static_cast<int>(runs.size());
    std::vector<int> parent(nr);
    std::iota(parent.begin(), parent.end(), 0);
    int prev_begin = 0, prev_end = 0, i = 0;
    while (i < nr) {
        const int row = runs[i].r;
        int cur_end = i;
        while (cur_end < nr && runs[cur_end].r == row) ++cur_end;
        if (prev_end > prev_begin && runs[prev_begin].r == row - 1) {
            int a = prev_begin;
            for (int b = i; b < cur_end; ++b) {
                while (a < prev_end && runs[a].e <= runs[b].s) ++a;
                for (int k = a; k < prev_end && runs[k].s < runs[b].e; ++k) {
                    const int ra = find(parent, k), rb = find(parent, b);
                    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
                }
            }
        }
        prev_begin = i;
        prev_end = cur_end;
        i = cur_end;
    }
    return parent;
}

// The component of every pixel on a grid padded by one empty pixel all round (-1: empty), and
// the boundary walk over it.
struct PixelGrid {
    int w, h, P;  // P: the padded row's length
    std::vector<int> label;
    std::vector<std::uint8_t> seen;  // horizontal edges walked, (h + 1) rows of w

    int lab(int r, int c) const { return label[static_cast<std::size_t>(r) * P + c]; }  // padded

    // Follows the pixel edges with the shape on the left (image coordinates, y down) from vertex
    // (sx, sy) heading d0, back to it; the ring in drawing coordinates (y up), closed. At a vertex
    // where two shape pixels meet only at their corners, the boundary passes through when both
    // belong to one component (so no ring touches itself) and turns back otherwise.
    void follow(int sx, int sy, int d0, Polyline& ring) {
        static constexpr int DX[4] = {1, 0, -1, 0};  // E, S, W, N
        static constexpr int DY[4] = {0, 1, 0, -1};
        int vx = sx, vy = sy, d = d0;
        for (;;) {
            if (d == 0) seen[static_cast<std::size_t>(vy) * w + vx] = 1;
            else if (d == 2) seen[static_cast<std::size_t>(vy) * w + vx - 1] = 1;
            vx += DX[d];
            vy += DY[d];
            // The four pixels around vertex (vx, vy), padded indices.
            const int tl = lab(vy, vx), tr = lab(vy, vx + 1), bl = lab(vy + 1, vx), br = lab(vy + 1, vx + 1);
            int al, ar, behind;
            switch (d) {
                case 0: al = tr, ar = br, behind = tl; break;
                case 1: al = br, ar = bl, behind = tr; break;
                case 2: al = bl, ar = tl, behind = br; break;
                default: al = tl, ar = tr, behind = bl; break;
            }
            int nd;
            if (al >= 0 && ar < 0) nd = d;
            else if (al < 0 && ar < 0) nd = (d + 3) & 3;
            else if (al >= 0) nd = (d + 1) & 3;
            else nd = ar == behind ? (d + 1) & 3 : (d + 3) & 3;
            // A vertex at every turn and at every row boundary of a vertical side, as the union
            // of the run rectangles (one per row) has them.
            if (nd != d || (d & 1) != 0) ring.push_back({double(vx), double(h - vy)});
            if (vx == sx && vy == sy && nd == d0) break;
            d = nd;
        }
        ring.push_back(ring.front());
    }
};

}  // namespace

std::vector<PixelPolygon> _pixel_polygons(const Mask& m) {
    std::vector<PixelPolygon> out;
    const int w = m.w, h = m.h;
    if (w <= 0 || h <= 0) return out;
    const std::vector<Run> runs = runs_of(m);
    if (runs.empty()) return out;
    std::vector<int> parent = join_runs(runs);

    const int nr = static_cast<int>(runs.size());
    PixelGrid g{w, h, w + 2, std::vector<int>(static_cast<std::size_t>(w + 2) * (h + 2), -1),
                std::vector<std::uint8_t>(static_cast<std::size_t>(h + 1) * w, 0)};
    std::vector<int> poly_of(nr, -1);  // component root -> index into out
    std::vector<double> pixels(nr, 0.0);
    for (int i = 0; i < nr; ++i) {
        const int root = find(parent, i);
        pixels[root] += runs[i].e - runs[i].s;
        int* row = g.label.data() + static_cast<std::size_t>(runs[i].r + 1) * g.P + 1;
        std::fill(row + runs[i].s, row + runs[i].e, root);
    }

    Polyline ring;
    const std::vector<std::uint8_t> clear_row(static_cast<std::size_t>(w), 0);
    for (int y = 0; y <= h; ++y) {
        // Every ring has a horizontal edge; they lie where a row differs from the one above,
        // so runs of equal bytes are skipped eight at a time.
        const std::uint8_t* up = y > 0 ? m.v.data() + static_cast<std::size_t>(y - 1) * w : clear_row.data();
        const std::uint8_t* dn = y < h ? m.v.data() + static_cast<std::size_t>(y) * w : clear_row.data();
        for (int x = 0; x < w; ++x) {
            while (x + 8 <= w) {
                std::uint64_t a, b;
                std::memcpy(&a, up + x, 8);
                std::memcpy(&b, dn + x, 8);
                if (a != b) break;
                x += 8;
            }
            if (x >= w) break;
            if ((up[x] != 0) == (dn[x] != 0) || g.seen[static_cast<std::size_t>(y) * w + x]) continue;
            const int above = g.lab(y, x + 1), below = g.lab(y + 1, x + 1);
            // Shape above: heading east from (x, y); shape below: heading west from (x + 1, y).
            const int comp = above >= 0 ? above : below;
            ring.clear();
            g.follow(above >= 0 ? x : x + 1, y, above >= 0 ? 0 : 2, ring);
            if (poly_of[comp] < 0) {
                poly_of[comp] = static_cast<int>(out.size());
                out.push_back({std::move(ring), {}, pixels[comp]});
            } else {
                out[poly_of[comp]].holes.push_back(std::move(ring));
            }
            ring = Polyline();
        }
    }
    return out;
}

namespace {

// passes of Chaikin corner cutting of the n points at `ring` (closed, without the closing
// point) into `out`, through `spare`; both buffers keep their memory from ring to ring.
void chaikin_into(const Point* ring, std::size_t n, int passes, Polyline& out, Polyline& spare) {
    out.assign(ring, ring + n);
    for (int k = 0; k < passes && out.size() >= 2; ++k) {
        const std::size_t m = out.size();
        spare.resize(2 * m);
        for (std::size_t i = 0; i < m; ++i) {
            const Point& p = out[i];
            const Point& q = out[i + 1 == m ? 0 : i + 1];
            spare[2 * i] = {0.75 * p.x + 0.25 * q.x, 0.75 * p.y + 0.25 * q.y};
            spare[2 * i + 1] = {0.25 * p.x + 0.75 * q.x, 0.25 * p.y + 0.75 * q.y};
        }
        out.swap(spare);
    }
}

}  // namespace

Polyline _chaikin(const Polyline& ring, int passes) {
    Polyline out, spare;
    chaikin_into(ring.data(), ring.size(), passes, out, spare);
    return out;
}

namespace {

// The ring (given without its closing point), closed, less every point that lies on the
// straight line between its neighbours, going on. Chaikin's points have coordinates of few
// fraction bits below 2^11, so the test is exact; the ring stays the same point set, it only
// gets cheaper.
Polyline closed_without_straight_points(const Polyline& ring) {
    const std::size_t n = ring.size();
    Polyline out;
    out.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = ring[i == 0 ? n - 1 : i - 1];
        const Point& b = ring[i];
        const Point& c = ring[i + 1 == n ? 0 : i + 1];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        const double dot = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y);
        if (n < 4 || cross != 0 || dot <= 0) out.push_back(b);
    }
    if (!out.empty()) out.push_back(out.front());
    return out;
}

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
}  // namespace

Polylines _smoothed_rings(const Mask& mask, int smooth, double speck, TraceTimes* times) {
    auto t = Clock::now();
    const std::vector<PixelPolygon> polys = _pixel_polygons(mask);
    if (times) times->polygons += ms_since(t);
    t = Clock::now();
    const double min_area = speck / 100.0 * mask.w * mask.h;
    // The union's rings step one pixel at a time up every vertical side, so at every corner
    // at least one of the two edges is one pixel long, and a Chaikin cut reaches at most a
    // quarter pixel across the other. Cuts of different corners therefore stay in different
    // pixels, and where two rings share a corner their cuts go into opposite pixels: the smoothed
    // rings are simple, apart and inside their shells, so they need no repair and each polygon
    // is already valid as built (with 0 passes they are the union's own rings, valid as given).
    Polyline buf, spare;
    const auto smoothed = [&](const Polyline& r) {
        chaikin_into(r.data(), r.size() - 1, smooth, buf, spare);
        return closed_without_straight_points(buf);
    };
    Polylines rings;
    for (const PixelPolygon& pp : polys) {
        if (pp.area < min_area) continue;
        rings.push_back(smoothed(pp.shell));
        for (const Polyline& hole : pp.holes) {
            if (std::abs(shoelace(hole)) < min_area) continue;  // filled in
            Polyline s = smoothed(hole);
            if (s.size() >= 4) rings.push_back(std::move(s));
        }
    }
    if (times) times->smooth += ms_since(t);
    return rings;
}

Polylines _trace(const Mask& mask, int smooth, double speck, TraceTimes* times) {
    const Polylines rings = _smoothed_rings(mask, smooth, speck, times);
    const auto t = Clock::now();
    Polylines out;
    for (Polyline& r : _simplify_rings(rings, smooth > 0 ? 0.35 : 0.05))
        if (r.size() >= 4) out.push_back(std::move(r));
    if (times) times->simplify += ms_since(t);
    return out;
}

Polylines trace(const Mask& mask, int smooth, double speck) { return _trace(mask, smooth, speck, nullptr); }

Polylines scale_to_width(const Polylines& px, double width) {
    if (px.empty()) return {};
    const Box b = bbox(px);
    const double bw = b.maxx - b.minx;
    const double k = bw > 0 ? width / bw : 1.0;
    Polylines out = px;
    for (Polyline& p : out)
        for (Point& q : p) q = {(q.x - b.minx) * k, (q.y - b.miny) * k};
    return out;
}

Polylines trace_file(const std::string& path, const TraceSettings& s) {
    const PixelArray arr = load_image(path).second;
    return scale_to_width(trace(make_mask(arr, s.source, s.threshold, s.invert), s.smooth, s.speck), s.width);
}

}  // namespace kv
