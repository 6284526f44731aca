// Bounds on the material that vertical wire moves meet in pieces lying wholly inside the move:
// per narrow x column the sum of those pieces' vertical chords. The traverse modes drop to every
// piece through all rows above it; these bounds let them measure only the few drops that can win.
#pragma once

#include "material.h"

#include <cstdint>
#include <vector>

namespace kv {

class ColumnProfile {
public:
    ColumnProfile() = default;
    // Columns over x from x0 to x1 (mm), the x range of every piece that will be added.
    ColumnProfile(double x0, double x1);

    // Adds the region's vertical chords (mm inside the region along the vertical line at x) to
    // every x. False (and nothing added) when the rings do not pair up along some vertical line.
    bool add(const RegionRings& region);

    struct Bounds {
        double lo = 0.0, hi = 0.0;  // mm of material of the added regions along the whole line at x
        bool none = true;           // no added region reaches x: the material is exactly 0
    };
    Bounds at(double x) const;

private:
    struct Column {
        double v0 = 0.0;    // the linear part at the column's left edge (mm)
        double s = 0.0;     // its slope (mm per mm)
        double lo = 0.0;    // added to the linear part: lower bound of the pieces that bend here
        double hi = 0.0;    // and their upper bound
        double err = 0.0;   // rounding allowance (mm)
        std::uint32_t count = 0;  // regions that reach the column
    };
    int column_of(double x) const;
    double x0_ = 0.0, x1_ = 0.0, w_ = 1.0, margin_ = 0.0;  // mm
    std::vector<Column> cols_;
};

}  // namespace kv
