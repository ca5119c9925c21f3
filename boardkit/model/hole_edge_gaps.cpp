#include "boardkit/model/hole_edge_gaps.h"

#include <algorithm>
#include <cmath>

#include "boardkit/model/item_grid.h"

namespace boardkit {

namespace {

// Items looked at, at most: on copper piled up at one spot the smallest gap
// found so far stands. A gap of 0 is the least there is.
constexpr long long kMostLooks = 50'000'000;

void keep_least(std::optional<double>& least, double d, double reach) {
    if (d <= reach && (!least || d < *least)) least = d;
}

bool done(const std::optional<double>& least, long long& looks) { return ++looks > kMostLooks || (least && *least <= 0); }

// The box `b` widened by the least gap found so far (at most `reach`),
// `more` and a mil: an item whose box lies outside it cannot come nearer.
GridBox widened(const GridBox& b, const std::optional<double>& least, double reach, double more = 0) {
    const long by = static_cast<long>(std::ceil(std::min(least.value_or(reach), reach) + more)) + 1;
    return {b.x0 - by, b.y0 - by, b.x1 + by, b.y1 + by};
}

bool closed(const ModelEdge& e) {
    return e.points.size() > 2 && e.points.front().x == e.points.back().x && e.points.front().y == e.points.back().y;
}

// The box round the boxes of the items the grid was made with (a grid of
// none has nothing for a look to find either way).
GridBox first_items_box(const ItemGrid& grid) {
    GridBox box{0, 0, 0, 0};
    for (std::size_t id = 0; id < grid.first_count(); ++id) {
        const ItemBox b = grid.item(static_cast<int>(id)).bound();
        box = id == 0 ? GridBox(b) : GridBox{std::min<long>(box.x0, b.x0), std::min<long>(box.y0, b.y0), std::max<long>(box.x1, b.x1), std::max<long>(box.y1, b.y1)};
    }
    return box;
}

std::optional<double> edge_gap(const BoardModel& board, ItemGrid& grid, double reach) {
    std::optional<double> least;
    long long looks = 0;
    const long r = static_cast<long>(std::ceil(reach));
    // A line whose reach meets no copper's box finds nothing near it: it
    // is passed over without looking into the cells at the grid's edge
    // (which hold every piece of copper piled in one spot). Only where the
    // outline's lines could not use up the looks allowed, each looking at
    // every piece, so that the looks spent on the rest stay those they were.
    long long lines = 0;
    for (const ModelEdge& e : board.edges)
        if (closed(e)) lines += static_cast<long long>(e.points.size()) - 1;
    const bool pass_far = lines * (static_cast<long long>(grid.first_count()) + 1) <= kMostLooks;
    const GridBox copper = pass_far ? first_items_box(grid) : GridBox{};
    for (const ModelEdge& e : board.edges) {
        if (!closed(e)) continue;
        for (std::size_t i = 1; i < e.points.size() && !done(least, looks); ++i) {
            const ModelEdgePoint &a = e.points[i - 1], &b = e.points[i];
            const GridBox line{std::min<long>(a.x, b.x), std::min<long>(a.y, b.y), std::max<long>(a.x, b.x),
                               std::max<long>(a.y, b.y)};
            if (pass_far && !overlap(copper, widened(line, least, reach))) continue;
            const GridBox near{line.x0 - r, line.y0 - r, line.x1 + r, line.y1 + r};
            grid.each_first_near(near, ItemGrid::kAnyNet, [&](const GridItem& item) {
                if (done(least, looks)) return true;
                if (item.owner < 0 || !overlap(item.bound(), widened(line, least, reach))) return false;
                keep_least(least, distance_to_segment(item, a.x, a.y, b.x, b.y), reach);
                return false;
            });
        }
    }
    return least;
}

// A hole at (x, y) of `radius` mils, of pad or run `owner` and net `net`.
struct Hole {
    long x = 0, y = 0;
    double radius = 0;
    int owner = -1, net = -1;
};

// Calls f(hole) for each drilled pad's hole, in the board's order, and
// then each via's, until f answers true. A pad's net is its copper's in
// the grid (the pads come first there, by their number): no table of
// every pad's net, nor of the holes, is made beside the grid.
template <class F>
void each_hole(const BoardModel& board, const std::vector<Via>& vias, const ItemGrid& grid, F&& f) {
    int pad = 0;
    for (const ModelModule& m : board.modules)
        for (const ModelPad& p : m.pads) {
            if (p.plated_hole() && f(Hole{p.x, p.y, p.drill / 2.0, pad, grid.item(pad).net})) return;
            ++pad;
        }
    for (const Via& v : vias) {
        const ModelTrackPoint& p = board.runs[static_cast<std::size_t>(v.run)].points[0];
        if (f(Hole{p.x, p.y, v.hole.inches * 500, pad + v.run, p.net_index})) return;
    }
}

std::optional<double> hole_gap(const BoardModel& board, const std::vector<Via>& vias, ItemGrid& grid, double reach) {
    std::optional<double> least;
    long long looks = 0;
    each_hole(board, vias, grid, [&](const Hole& h) {
        if (done(least, looks)) return true;
        const long r = static_cast<long>(std::ceil(reach + h.radius));
        // Copper of the hole's own net is no gap: cells of that net alone
        // are passed over.
        grid.each_first_near({h.x - r, h.y - r, h.x + r, h.y + r}, h.net, [&](const GridItem& item) {
            if (done(least, looks)) return true;
            if (item.owner < 0 || item.owner == h.owner || (item.net == h.net && h.net >= 0)) return false;
            if (!overlap(item.bound(), widened({h.x, h.y, h.x, h.y}, least, reach, h.radius))) return false;
            keep_least(least, std::max(distance_to_point(item, h.x, h.y) - h.radius, 0.0), reach);
            return false;
        });
        return false;
    });
    return least;
}

}  // namespace

HoleEdgeGaps measure_hole_edge_gaps(const BoardModel& board, const std::vector<Via>& vias, double reach) {
    ItemGrid copper = copper_grid(board);
    return measure_hole_edge_gaps(board, vias, reach, copper);
}

HoleEdgeGaps measure_hole_edge_gaps(const BoardModel& board, const std::vector<Via>& vias, double reach, ItemGrid& copper) {
    return {edge_gap(board, copper, reach), hole_gap(board, vias, copper, reach)};
}

}  // namespace boardkit
