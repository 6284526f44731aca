// load_file and the post-processing shared by both readers: joining loose lines into chains,
// Douglas-Peucker simplification and the closed-versus-open selection.
#include "import.h"

#include "geos_wrap.h"
#include "import_detail.h"
#include "parallel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace kv {

namespace import_detail {

ImageKind image_kind(std::string_view head) {
    using namespace std::string_view_literals;
    // The opening bytes of the image formats the tracer reads; no drawing begins with them.
    static const std::pair<std::string_view, ImageKind> SIGNATURES[] = {
        {"\x89PNG\r\n\x1a\n"sv, {"PNG", ".png"}}, {"\xff\xd8\xff"sv, {"JPEG", ".jpg"}},
        {"GIF87a"sv, {"GIF", ".gif"}},            {"GIF89a"sv, {"GIF", ".gif"}},
        {"BM"sv, {"BMP", ".bmp"}},                {"II*\0"sv, {"TIFF", ".tif"}},
        {"MM\0*"sv, {"TIFF", ".tif"}}};
    for (const auto& [magic, kind] : SIGNATURES)
        if (head.substr(0, magic.size()) == magic) return kind;
    if (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP") return {"WebP", ".webp"};
    return {};
}

std::string read_file(const std::string& path) {
    // Only a regular file is opened: opening a FIFO would wait for a writer forever, and a
    // folder is not a drawing.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(st)) throw ImportError("Ova e papka, a ne fajl.");
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
        throw ImportError("Ova ne e obicen fajl (na primer cevka ili ured), pa ne moze da se procita kako crtez.");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImportError("Fajlot ne postoi ili ne moze da se procita.");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) throw ImportError("Fajlot ne moze da se procita.");
    if (static_cast<std::size_t>(size) > MAX_FILE_BYTES)
        throw ImportError("Fajlot e pregolem (poveke od " + std::to_string(MAX_FILE_BYTES >> 20) + " MB).");
    in.seekg(0, std::ios::beg);
    std::string text;
    text.reserve(static_cast<std::size_t>(size) + 1);  // room for a parser's terminating zero
    text.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(text.data(), size)) throw ImportError("Fajlot ne moze da se procita.");
    if (const ImageKind kind = image_kind(text); kind.name)
        throw ImportError(std::string("Ova e ") + kind.name + " slika, a ne SVG ili DXF crtez. Preimenuvaj ja so nastavka " +
                          kind.ext + " i otvori ja kako slika.");
    return text;
}

bool sane(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= MAX_COORD && std::abs(p.y) <= MAX_COORD;
}

void Sink::reserve_points(std::size_t n) {
    if (n > MAX_POINTS || points_ + n > MAX_POINTS ||
        (shared_ && shared_->points.load(std::memory_order_relaxed) + n > MAX_POINTS))
        throw ImportError("Crtezot ima premnogu tocki (poveke od " + std::to_string(MAX_POINTS) + ").");
}

void Sink::emit(Polyline p) {
    if (p.size() < 2) return;
    if (!std::all_of(p.begin(), p.end(), sane)) return;
    reserve_points(p.size());
    points_ += p.size();
    if (shared_) shared_->points.fetch_add(p.size(), std::memory_order_relaxed);
    out_.push_back(std::move(p));
}

}  // namespace import_detail

Drawing load_drawing(const std::string& path) {
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto ends_with = [&](const char* ext) {
        const std::size_t n = std::char_traits<char>::length(ext);
        return lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0;
    };
    Polylines raw;
    if (ends_with(".svg"))
        raw = load_svg(path);
    else if (ends_with(".dxf"))
        raw = load_dxf(path);
    else
        throw ImportError("Podrzani se samo SVG i DXF fajlovi.");

    Polylines joined = join_polylines(raw);
    Polylines().swap(raw);  // each step's input goes before the next step's copy comes
    Polylines polys = simplify(joined);
    Polylines().swap(joined);
    Polylines closed;
    for (Polyline& p : polys)
        if (is_closed(p)) closed.push_back(std::move(p));
    if (closed.empty()) return {std::move(polys), 0};
    const int dropped = static_cast<int>(polys.size() - closed.size());
    return {std::move(closed), dropped};
}

Polylines load_file(const std::string& path) { return load_drawing(path).contours; }

namespace {

bool touch(const Point& a, const Point& b, double tol) { return dist(a, b) <= tol; }

// Step 1 of the join: dedupe, drop short ones, close those whose ends already meet.
void split_closed_open(const Polylines& polys, double tol, Polylines& closed, Polylines& open) {
    for (const Polyline& in : polys) {
        Polyline p = dedupe(in, POINT_EPS);
        if (p.size() < 2) continue;
        if (p.size() > 2 && touch(p.front(), p.back(), tol)) {
            p.back() = p.front();
            closed.push_back(std::move(p));
        } else {
            open.push_back(std::move(p));
        }
    }
}

// Joins b onto the chain a by the first of the four rules that holds; false when none does.
template <class Chain>
bool try_join(Chain& a, const Polyline& b, double tol) {
    if (touch(a.back(), b.front(), tol)) {
        a.insert(a.end(), b.begin() + 1, b.end());
    } else if (touch(a.back(), b.back(), tol)) {
        a.insert(a.end(), b.rbegin() + 1, b.rend());
    } else if (touch(a.front(), b.back(), tol)) {
        // b followed by a without a's first point
        a.erase(a.begin());
        a.insert(a.begin(), b.begin(), b.end());
    } else if (touch(a.front(), b.front(), tol)) {
        a.erase(a.begin());
        a.insert(a.begin(), b.rbegin(), b.rend());
    } else {
        return false;
    }
    return true;
}

// Endpoint grid with cells of the join tolerance: every point within tol of a query lies in
// the 3 x 3 cells around it. Holds the not yet visited open entries; consumed ones are
// skipped lazily.
class EndIndex {
public:
    EndIndex(const Polylines& open, double tol) : cell_(tol > 0 ? tol : 1.0) {
        cells_.reserve(open.size() * 2);
        for (std::uint32_t k = 0; k < open.size(); ++k) {
            const std::uint64_t a = key(cx(open[k].front().x), cx(open[k].front().y));
            const std::uint64_t b = key(cx(open[k].back().x), cx(open[k].back().y));
            cells_[a].v.push_back(k);
            if (b != a) cells_[b].v.push_back(k);
        }
    }

    // The smallest live entry index with an end point within tol of p or q; `none` if none.
    template <class Live>
    std::uint32_t first_near(const Point& p, const Point& q, const Polylines& open, double tol, Live live) {
        std::uint32_t best = none;
        for (const Point* c : {&p, &q}) {
            const std::int64_t x0 = cx(c->x), y0 = cx(c->y);
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                for (std::int64_t dy = -1; dy <= 1; ++dy) {
                    auto it = cells_.find(key(x0 + dx, y0 + dy));
                    if (it == cells_.end()) continue;
                    // entries are in increasing order: the first live one that touches is
                    // this cell's answer
                    Cell& cell = it->second;
                    std::vector<std::uint32_t>& v = cell.v;
                    while (cell.head < v.size() && !live(v[cell.head])) ++cell.head;  // a consumed prefix stays skipped
                    std::size_t dead = 0;
                    for (std::size_t idx = cell.head; idx < v.size(); ++idx) {
                        const std::uint32_t k = v[idx];
                        if (k >= best) break;
                        if (!live(k)) {
                            ++dead;
                            continue;
                        }
                        const Polyline& b = open[k];
                        if (touch(p, b.front(), tol) || touch(p, b.back(), tol) || touch(q, b.front(), tol) ||
                            touch(q, b.back(), tol)) {
                            best = k;
                            break;
                        }
                    }
                    if (dead > 16 && 2 * dead > v.size() - cell.head) {  // drop consumed entries once they dominate
                        v.erase(std::remove_if(v.begin(), v.end(), [&](std::uint32_t k) { return !live(k); }), v.end());
                        cell.head = 0;
                    }
                }
        }
        return best;
    }

    static constexpr std::uint32_t none = UINT32_MAX;

private:
    std::int64_t cx(double v) const {
        const double c = std::floor(v / cell_);
        if (!(c == c)) return 0;  // NaN never touches anything; any cell will do
        return static_cast<std::int64_t>(std::clamp(c, -1e15, 1e15));
    }
    static std::uint64_t key(std::int64_t x, std::int64_t y) {
        return static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(y);
    }
    struct Hash {
        std::size_t operator()(std::uint64_t k) const { return static_cast<std::size_t>(k ^ (k >> 29)); }
    };
    struct Cell {
        std::vector<std::uint32_t> v;  // entry indices in increasing order
        std::size_t head = 0;          // v[0 .. head) are consumed
    };
    double cell_;
    std::unordered_map<std::uint64_t, Cell, Hash> cells_;
};

}  // namespace

Polylines join_polylines(const Polylines& polys, double tol) {
    Polylines closed, open;
    split_closed_open(polys, tol, closed, open);

    // Visiting the open list in order, each entry either was consumed by an earlier chain
    // or heads its own chain; its partners are the unvisited entries after it, which is
    // exactly what the grid holds once the head is taken out.
    std::vector<char> used(open.size(), 0);
    EndIndex index(open, tol);
    auto live = [&](std::uint32_t k) { return !used[k]; };
    Polylines chains;
    for (std::uint32_t i = 0; i < open.size(); ++i) {
        if (used[i]) continue;
        used[i] = 1;
        std::deque<Point> a(open[i].begin(), open[i].end());
        for (;;) {
            const std::uint32_t j = index.first_near(a.front(), a.back(), open, tol, live);
            if (j == EndIndex::none) break;
            try_join(a, open[j], tol);
            used[j] = 1;
        }
        Polyline chain(a.begin(), a.end());
        if (chain.size() > 3 && touch(chain.front(), chain.back(), tol)) {
            chain.back() = chain.front();
            closed.push_back(std::move(chain));
        } else {
            chains.push_back(std::move(chain));
        }
    }
    for (Polyline& c : chains) closed.push_back(std::move(c));
    return closed;
}

Polylines _join_polylines_scan(const Polylines& polys, double tol) {
    Polylines closed, open;
    split_closed_open(polys, tol, closed, open);
    std::size_t i = 0;
    while (i < open.size()) {
        Polyline a = open[i];
        std::size_t j = i + 1;
        while (j < open.size()) {
            if (try_join(a, open[j], tol)) {
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(j));
                j = i + 1;
            } else {
                ++j;
            }
        }
        if (a.size() > 3 && touch(a.front(), a.back(), tol)) {
            a.back() = a.front();
            closed.push_back(std::move(a));
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            open[i] = std::move(a);
            ++i;
        }
    }
    for (Polyline& c : open) closed.push_back(std::move(c));
    return closed;
}

namespace {
// Douglas-Peucker takes time quadratic in a line's points when every split peels off a single
// point, and GEOS recurses once per split: a line of millions of joined pieces would take hours
// or overflow the stack. Longer lines are simplified in runs of this many points with the runs'
// ends kept, which bounds the time (linear in the points) and the depth; shorter lines, which
// real drawings almost always have, come out exactly as before.
constexpr std::size_t SIMPLIFY_RUN = 1000;

Polyline simplify_run(const Polyline& p, double tol) {
    if (p.size() < 3) return p;
    geos::Geom line = geos::line_string(p);
    Polyline s = geos::coords(geos::simplify(line.get(), tol).get());
    return s.size() >= 2 ? s : p;
}

Polyline simplify_line(const Polyline& p, double tol) {
    if (p.size() <= SIMPLIFY_RUN) return simplify_run(p, tol);
    Polyline s;
    for (std::size_t from = 0; from + 1 < p.size(); from += SIMPLIFY_RUN) {
        const std::size_t to = std::min(from + SIMPLIFY_RUN, p.size() - 1);
        const Polyline run = simplify_run(Polyline(p.begin() + static_cast<std::ptrdiff_t>(from),
                                                   p.begin() + static_cast<std::ptrdiff_t>(to) + 1), tol);
        s.insert(s.end(), run.begin() + (s.empty() ? 0 : 1), run.end());  // the shared end once
    }
    return s;
}

// Lines per thread below which more threads cost more than they save.
constexpr std::size_t SIMPLIFY_BATCH = 256;
}  // namespace

Polylines simplify(const Polylines& polys, double tol) {
    // Each line on its own: a big drawing's lines are shared out over a few threads, with the
    // same result in the same order.
    Polylines out(polys.size());
    const std::size_t batches = (polys.size() + SIMPLIFY_BATCH - 1) / SIMPLIFY_BATCH;
    const int threads = static_cast<int>(std::min<std::size_t>({std::max(std::thread::hardware_concurrency(), 1u), 8, batches}));
    parallel_for(batches, threads, [&](std::size_t b) {
        for (std::size_t i = b * SIMPLIFY_BATCH; i < std::min(polys.size(), (b + 1) * SIMPLIFY_BATCH); ++i)
            out[i] = simplify_line(polys[i], tol);
    });
    return out;
}

}  // namespace kv
