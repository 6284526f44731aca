// Which pieces a move within a box can melt, for the entry search: made once per plan, and
// asked once per item in time that follows the answer, also when pieces nest inside pieces
// (a grid over boxes would name every piece around the item, whose holes hold it).
#pragma once

#include "pieces.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kv {

class NearPieces {
public:
    explicit NearPieces(const std::vector<Piece>& pieces);

    // The pieces (ascending) whose material some move within `around` can meet, into near,
    // their boxes side by side in near_box. Left out are pieces without a region, those whose
    // box misses `around` (widened by far more than the rounding of interpolated points), and
    // those holding `around` inside one of their clear boxes: each adds exactly nothing to any
    // sum over such moves.
    // Pieces whose box lies within one of `sealed` are left out too (see sealed_boxes).
    void gather(const Box& around, const std::vector<Box>& sealed, std::vector<std::size_t>& near,
                std::vector<Box>& near_box) const;

private:
    bool encloses(std::size_t i, const Box& around) const;
    void build_tree(const std::vector<Piece>& pieces);
    void put_in_order(std::vector<std::size_t>& near) const;

    std::vector<char> has_box_;
    std::vector<Box> box_;                  // of piece i's region, when has_box_[i]
    std::vector<Box> clear_;                // every piece's clear boxes side by side:
    std::vector<std::size_t> clear_start_;  // piece i: clear_[clear_start_[i] .. clear_start_[i + 1])

    // A packed tree over the pieces with a region (neighbours by their centres share a node).
    // A node keeps the box of its pieces' boxes and the box that all their largest clear boxes
    // share: `around` strictly inside that one lies inside a clear box of every piece below.
    struct Node {
        Box box, clear;
        bool tidy;  // every piece below keeps its clear boxes within its own box
    };
    std::vector<std::vector<Node>> levels_;  // levels_[0]: one node per piece, in ids_ order
    std::vector<std::uint32_t> ids_;
    std::vector<std::size_t> span_;  // pieces under one node of each level
    mutable std::vector<std::uint64_t> bits_;  // gather's scratch: many answers read in order
};

// Boxes no candidate move of the entry search enters: each move runs from a point of `outer`
// straight to the nearest point of `ring` (the wire's ring, of box ring_box), so it never
// crosses that ring; when every point of `outer` lies outside the ring's box, a box inside the
// ring and clear of it by a margin is never entered. Those of `clear` (the clear boxes of the
// ring's piece) that `ring` holds so, into out; nothing when `outer` comes near the ring's box.
void sealed_boxes(const Polyline& ring, const Box& ring_box, const std::vector<Box>& clear, const Polyline& outer,
                  std::vector<Box>& out);

}  // namespace kv
