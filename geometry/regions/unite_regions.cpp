// Grouping by contact before the union: GEOS's cascaded union re-nodes every edge at every
// level of its tree, even for polygons far apart, so a row of separate letters cost as much
// as a row of overlapping ones.
#include "unite_regions.h"

#include <algorithm>
#include <numeric>

namespace kv {

namespace {

struct Groups {
    std::vector<std::size_t> up;
    explicit Groups(std::size_t n) : up(n) { std::iota(up.begin(), up.end(), std::size_t{0}); }
    std::size_t root(std::size_t i) {
        while (up[i] != i) i = up[i] = up[up[i]];
        return i;
    }
    // The smaller index becomes the root, so a group's root is its first region.
    void join(std::size_t a, std::size_t b) {
        a = root(a);
        b = root(b);
        if (a != b) up[std::max(a, b)] = std::min(a, b);
    }
};


// The polygons of g, cloned into out.
void add_polygons(const GEOSGeom_t* g, std::vector<geos::Geom>& out) {
    if (!g || geos::is_empty(g)) return;
    if (geos::type_of(g) == geos::Type::Polygon) {
        out.push_back(geos::clone(g));
        return;
    }
    for (int i = 0; i < geos::num_members(g); ++i) add_polygons(geos::member(g, i), out);
}

}  // namespace

geos::Geom unite_regions(std::vector<geos::Geom> regions) {
    regions.erase(std::remove_if(regions.begin(), regions.end(),
                                 [](const geos::Geom& g) { return !g || geos::is_empty(g.get()); }),
                  regions.end());
    const std::size_t n = regions.size();
    if (n == 0) return {};
    if (n == 1) return std::move(regions.front());

    // Pairs whose boxes meet, by a sweep over x; those whose regions meet join one group.
    std::vector<Box> box(n);
    for (std::size_t i = 0; i < n; ++i) box[i] = geos::bounds(regions[i].get());
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return box[a].minx < box[b].minx; });
    Groups groups(n);
    std::vector<std::size_t> active;
    for (const std::size_t i : order) {
        std::size_t keep = 0;
        for (std::size_t k = 0; k < active.size(); ++k) {
            const std::size_t j = active[k];
            if (box[j].maxx < box[i].minx) continue;  // behind the sweep for good
            active[keep++] = j;
            if (groups.root(i) != groups.root(j) && boxes_meet(box[i], box[j]) &&
                geos::intersects(regions[i].get(), regions[j].get()))
                groups.join(i, j);
        }
        active.resize(keep);
        active.push_back(i);
    }

    std::vector<std::vector<std::size_t>> members(n);
    for (std::size_t i = 0; i < n; ++i) members[groups.root(i)].push_back(i);
    std::vector<geos::Geom> polys;
    for (std::size_t r = 0; r < n; ++r) {
        if (members[r].empty()) continue;
        if (members[r].size() == 1) {
            add_polygons(regions[r].get(), polys);
            continue;
        }
        std::vector<geos::Geom> group;
        for (const std::size_t i : members[r]) group.push_back(std::move(regions[i]));
        const geos::Geom all = geos::collection(std::move(group));
        add_polygons(geos::unary_union(all.get()).get(), polys);
    }
    if (polys.empty()) return {};
    if (polys.size() == 1) return std::move(polys.front());
    return geos::multi_polygon(std::move(polys));
}

int count_polygons(const GEOSGeom_t* region) {
    if (!region || geos::is_empty(region)) return 0;
    if (geos::type_of(region) == geos::Type::Polygon) return 1;
    int n = 0;
    for (int i = 0; i < geos::num_members(region); ++i) n += count_polygons(geos::member(region, i));
    return n;
}

}  // namespace kv
