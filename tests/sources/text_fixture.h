// Shared helpers of the text tests: parameter records, fonts that must be installed, and
// measures of outlines (boxes, pieces, holes, area) that do not depend on a font's version.
#pragma once

#include "pieces.h"
#include "regions.h"
#include "text_tool.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

#include <cmath>

#include <string>

namespace kv::test {

// DEFAULT_PARAMS with the given keys replaced.
inline TextParams text_params(const Params& over = Params::object()) {
    TextParams p = DEFAULT_PARAMS;
    for (const auto& [k, v] : over.items()) p[k] = v;
    return p;
}

// The fonts the defaults need; a missing one fails the test with its name.
inline void require_fonts() {
    const QString arial = QFontInfo(QFont("Arial")).family();
    ASSERT_EQ(arial.toStdString(), "Liberation Sans")
        << "\"Arial\" must resolve to Liberation Sans (install fonts-liberation2)";
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QStringList families = QFontDatabase::families();
#else
    const QStringList families = QFontDatabase().families();
#endif
    ASSERT_TRUE(families.contains("Symbola"))
        << "the symbol font Symbola is missing (install fonts-symbola)";
}

struct Shape {
    std::size_t pieces = 0, holes = 0;
    double area = 0.0;
};

inline Shape shape_of(const Polylines& polys) {
    Polylines closed;
    for (const Polyline& p : polys)
        if (is_closed(p)) closed.push_back(p);
    Shape s;
    for (const Piece& piece : _build_pieces(closed)) {
        ++s.pieces;
        s.holes += piece.holes.size();
    }
    const geos::Geom g = polys_to_geom(closed);
    s.area = g ? geos::area(g.get()) : 0.0;
    return s;
}

// Area of the symmetric difference of the two even-odd regions.
inline double xor_area(const Polylines& a, const Polylines& b) {
    const geos::Geom ga = polys_to_geom(a), gb = polys_to_geom(b);
    if (!ga || !gb) return ga ? geos::area(ga.get()) : gb ? geos::area(gb.get()) : 0.0;
    const geos::Geom d = geos::sym_difference(ga.get(), gb.get());
    return geos::area(d.get());
}

inline double width(const Box& b) { return b.maxx - b.minx; }
inline double height(const Box& b) { return b.maxy - b.miny; }

// A 100 x 50 mm rectangle with a circular hole, as a drawing file would give it.
inline TextInsert rect_with_hole() {
    TextInsert ins{"plocka.svg", {{{0, 0}, {100, 0}, {100, 50}, {0, 50}, {0, 0}}}};
    Polyline hole;
    for (int i = 0; i <= 64; ++i) {
        const double a = 2 * 3.14159265358979 * (i % 64) / 64;
        hole.push_back({50 + 15 * std::cos(a), 25 + 15 * std::sin(a)});
    }
    ins.polys.push_back(hole);
    return ins;
}

}  // namespace kv::test
