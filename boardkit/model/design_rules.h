// The design rules a board was built with, measured from its own copper and
// holes, so that an export can hand them on (KiCad's DRC then reports what
// the board really has, and what a user changes later). Figures are mils;
// a figure the board has nothing to measure for is absent.
#pragma once

#include <optional>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/model/board_vias.h"

namespace boardkit {

struct DesignRules {
    std::optional<double> track_width;   // the narrowest track or zone segment or dot (not a via)
    std::optional<double> clearance;     // the smallest gap between copper of different nets that do not touch
    std::optional<double> annular_ring;  // the narrowest ring of copper round a via's or a drilled pad's hole
    std::optional<double> via_width;     // the narrowest via
    std::optional<double> hole;          // the smallest hole of a drilled pad or a via
    std::optional<double> hole_to_hole;  // the smallest distance between the edges of two holes
    // Every two items of copper that touch were seen to be of one net (a
    // pad's, or the net a track's NetId names): no copper of no net, or of
    // another net, lies on or against them. False when a pair of nets
    // touches, or when crowded copper was measured by its ends and corners
    // alone, which leaves touching pairs unseen.
    bool nets_apart = false;
};

// Measures `board` with its `vias` (a via is copper on every layer, round,
// with its hole). A gap or a distance between holes is sought only up to
// `reach` mils: a figure above it is left absent. Every near pair counts,
// however the copper is piled: copies of one copper and holes drilled twice
// in one place are measured once, and crowded copper by its ends and
// corners.
DesignRules measure_design_rules(const BoardModel& board, const std::vector<Via>& vias, double reach);

}  // namespace boardkit
