// A uniform grid over a list of boxes, so that the planner asks "which boxes can overlap this
// one?" without scanning every piece of a large sign (that scan made planning quadratic).
#pragma once

#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

class BoxGrid {
public:
    BoxGrid() = default;

    // Absent boxes are never returned. The cell size follows the typical box size, so each
    // box lands in a handful of cells.
    explicit BoxGrid(const std::vector<std::optional<Box>>& boxes) : count_(boxes.size()) {
        bool any = false;
        double sum = 0.0;
        std::size_t n = 0;
        for (const auto& b : boxes) {
            if (!b) continue;
            if (!any) area_ = *b;
            any = true;
            area_.minx = std::min(area_.minx, b->minx);
            area_.miny = std::min(area_.miny, b->miny);
            area_.maxx = std::max(area_.maxx, b->maxx);
            area_.maxy = std::max(area_.maxy, b->maxy);
            sum += std::max(b->maxx - b->minx, b->maxy - b->miny);
            ++n;
        }
        if (!any) return;
        const double w = area_.maxx - area_.minx, h = area_.maxy - area_.miny;
        double cell = n ? sum / static_cast<double>(n) : 1.0;
        // Keep the grid within a few cells per box even when the boxes are tiny and far apart.
        const double limit = 4.0 * static_cast<double>(n) + 16.0;
        if (!(cell > 0.0) || (w / cell + 1) * (h / cell + 1) > limit)
            cell = std::max(std::sqrt(std::max(w * h, 1e-12) / limit), std::max(w, h) / limit);
        if (!(cell > 0.0)) cell = 1.0;
        cell_ = cell;
        nx_ = static_cast<int>(w / cell) + 1;
        ny_ = static_cast<int>(h / cell) + 1;
        // Cells as one flat list, counted first and then filled, each in box order.
        const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
        start_.assign(cells + 1, 0);
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                for (std::size_t c = 0; c < cells; ++c) start_[c + 1] += start_[c];
                items_.resize(start_[cells]);
            }
            std::vector<std::size_t> fill;
            if (pass == 1) fill.assign(start_.begin(), start_.end() - 1);
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                if (!boxes[i]) continue;
                const auto [x0, y0, x1, y1] = span(*boxes[i]);
                for (int y = y0; y <= y1; ++y)
                    for (int x = x0; x <= x1; ++x) {
                        const std::size_t c = static_cast<std::size_t>(y) * nx_ + x;
                        if (pass == 0)
                            ++start_[c + 1];
                        else
                            items_[fill[c]++] = i;
                    }
            }
        }
    }

    // Indices, ascending and without repeats, of the boxes that may overlap b (a superset:
    // the caller still makes its exact test).
    std::vector<std::size_t> near(const Box& b) const {
        std::vector<std::size_t> out;
        near(b, out);
        return out;
    }
    // The same into out (its storage reused: a search that asks for every item allocates once).
    void near(const Box& b, std::vector<std::size_t>& out) const {
        out.clear();
        if (start_.empty() || b.minx > area_.maxx || b.maxx < area_.minx || b.miny > area_.maxy ||
            b.maxy < area_.miny)
            return;
        const auto [x0, y0, x1, y1] = span(b);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const std::size_t c = static_cast<std::size_t>(y) * nx_ + x;
                out.insert(out.end(), items_.begin() + static_cast<std::ptrdiff_t>(start_[c]),
                           items_.begin() + static_cast<std::ptrdiff_t>(start_[c + 1]));
            }
        if (x0 == x1 && y0 == y1) return;  // one cell: ascending already
        if (out.size() >= count_ / 8 + 64) {
            // Many, as nested boxes give (each holds all inside it): marked and read back in
            // order, in time linear in the count, where the sort's grew by its logarithm.
            std::vector<char> seen(count_, 0);
            for (std::size_t i : out) seen[i] = 1;
            out.clear();
            for (std::size_t i = 0; i < count_; ++i)
                if (seen[i]) out.push_back(i);
            return;
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

    // The boxes filed in the cell that holds p, ascending: every box that holds p is among
    // them. Empty when p lies outside all the boxes.
    std::pair<const std::size_t*, const std::size_t*> cell_at(const Point& p) const {
        if (start_.empty() || !(p.x >= area_.minx && p.x <= area_.maxx && p.y >= area_.miny && p.y <= area_.maxy))
            return {nullptr, nullptr};
        const std::size_t c = static_cast<std::size_t>(clamp_y(p.y)) * nx_ + clamp_x(p.x);
        return {items_.data() + start_[c], items_.data() + start_[c + 1]};
    }

    std::size_t size() const { return count_; }

private:
    struct Span {
        int x0, y0, x1, y1;
    };
    int clamp_x(double v) const {
        return static_cast<int>(std::clamp(std::floor((v - area_.minx) / cell_), 0.0, nx_ - 1.0));
    }
    int clamp_y(double v) const {
        return static_cast<int>(std::clamp(std::floor((v - area_.miny) / cell_), 0.0, ny_ - 1.0));
    }
    Span span(const Box& b) const { return {clamp_x(b.minx), clamp_y(b.miny), clamp_x(b.maxx), clamp_y(b.maxy)}; }

    std::size_t count_ = 0;
    Box area_{};
    double cell_ = 1.0;
    int nx_ = 0, ny_ = 0;
    std::vector<std::size_t> start_;  // cell c holds items_[start_[c] .. start_[c + 1])
    std::vector<std::size_t> items_;
};

}  // namespace kv
