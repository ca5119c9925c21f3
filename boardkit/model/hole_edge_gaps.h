// Two gaps of a board that only a KiCad project carries as rules: from its
// copper to its outline, and from its copper to the holes of other nets.
// Figures are mils; a gap with nothing to measure within the reach is
// absent.
#pragma once

#include <optional>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/model/board_vias.h"

namespace boardkit {

struct HoleEdgeGaps {
    // From any pad or track to a line of a closed edge polyline.
    std::optional<double> copper_to_edge;
    // From a drilled pad's or a via's hole to a pad or track of another
    // net (copper of no net is of a net of its own).
    std::optional<double> copper_to_hole;
};

// The gaps of `board` with its `vias`, sought up to `reach` mils. Pads are
// taken as their boxes, so a gap is never found wider than it is. On copper
// piled up too densely to look at every near item, the smallest gap found
// so far stands.
HoleEdgeGaps measure_hole_edge_gaps(const BoardModel& board, const std::vector<Via>& vias, double reach);
// The same on the board's copper grid (copper_grid() of the whole board,
// whose first items are its pads, which give the holes' nets); items of no
// owner (texts and names placed into it) do not count.
class ItemGrid;
HoleEdgeGaps measure_hole_edge_gaps(const BoardModel& board, const std::vector<Via>& vias, double reach, ItemGrid& copper);

}  // namespace boardkit
