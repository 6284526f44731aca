// Splitting a text into lines, words or letters, each part's outlines exactly where they lie in
// the whole text; letters are snapped onto the pieces of the whole so they match it to the bit.
#include "text_layout.h"

#include "import.h"
#include "pieces.h"

#include <QChar>

#include <cmath>

namespace kv {

namespace {

bool space(char32_t c) { return QChar::isSpace(static_cast<uint>(c)); }

struct Match {
    int from, to;
};

std::vector<Match> matches(const std::u32string& line, const std::string& kind) {
    std::vector<Match> out;
    const int n = static_cast<int>(line.size());
    if (kind == "lines") {
        int first = -1, last = -1;
        for (int i = 0; i < n; ++i)
            if (!space(line[static_cast<std::size_t>(i)])) {
                if (first < 0) first = i;
                last = i;
            }
        if (first >= 0) out.push_back({first, last + 1});
    } else if (kind == "words") {
        for (int i = 0; i < n;) {
            if (space(line[static_cast<std::size_t>(i)])) {
                ++i;
                continue;
            }
            int j = i;
            while (j < n && !space(line[static_cast<std::size_t>(j)])) ++j;
            out.push_back({i, j});
            i = j;
        }
    } else {
        for (int i = 0; i < n; ++i)
            if (!space(line[static_cast<std::size_t>(i)])) out.push_back({i, i + 1});
    }
    return out;
}

}  // namespace

Polylines _snap(const Polylines& polys, const std::vector<Box>& targets) {
    if (polys.empty()) return polys;
    const Box b = bbox(polys);
    const double w = b.maxx - b.minx, h = b.maxy - b.miny;
    std::optional<double> best;
    for (const Box& t : targets) {
        if (std::abs((t.maxx - t.minx) - w) > 0.05 || std::abs((t.maxy - t.miny) - h) > 0.05 ||
            std::abs(t.miny - b.miny) > 0.05)
            continue;
        const double dx = t.minx - b.minx;
        if (!(std::abs(dx) < w / 2)) continue;
        if (!best || std::abs(dx) < std::abs(*best)) best = dx;
    }
    return best ? translated(polys, *best, 0.0) : polys;
}

std::vector<std::pair<TextParams, Polylines>> split_parts(const TextParams& record, const std::string& kind) {
    if (kind != "lines" && kind != "words" && kind != "letters") throw TextError("Nepoznata podelba: " + kind);
    TextParams p = read_text_params(record);
    // One layout serves every part: a part differs from the whole only in which characters
    // are drawn, so laying the text out again per part would give the same lines and shifts.
    const _Layout lay(p);
    std::vector<Box> targets;
    if (kind == "letters") {
        Polylines closed;
        for (Polyline& q : simplify(lay.render(std::nullopt), SIMPLIFY_TOL))
            if (is_closed(q)) closed.push_back(std::move(q));
        for (const Piece& piece : _build_pieces(closed)) targets.push_back(bbox({piece.outer}));
    }
    std::vector<std::pair<TextParams, Polylines>> parts;
    for (std::size_t i = 0; i < lay.lines.size(); ++i) {
        const std::u32string& line = lay.lines[i];
        for (const Match& m : matches(line, kind)) {
            Polylines polys = simplify(lay.render(TextSelect{static_cast<int>(i), m.from, m.to}), SIMPLIFY_TOL);
            if (polys.empty()) continue;
            if (kind == "letters" && !targets.empty()) polys = _snap(polys, targets);
            TextParams part = p;
            part["text"] = utf8(line.substr(static_cast<std::size_t>(m.from), static_cast<std::size_t>(m.to - m.from)));
            part["base"] = false;
            part["align"] = 0;
            parts.emplace_back(std::move(part), std::move(polys));
        }
    }
    return parts;
}

}  // namespace kv
