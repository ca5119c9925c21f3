// What a board house would refuse or query in a board's fabrication set,
// found from the board before any file of the set is written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "boardkit/export/fab_geometry.h"
#include "boardkit/export/fab_set.h"
#include "boardkit/model/board_model.h"
#include "boardkit/model/board_vias.h"

namespace boardkit {

// Rings of at most this many mils (or none: the hole as big as its pad) are
// told of; most board houses plate 4 mils or more round a hole.
constexpr int kThinRing = 2;

// A drilled pad's ring: half of its narrower side beyond the hole, in mils
// (negative when the hole is wider than the pad).
inline double pad_ring(const ModelPad& pad) { return (std::min(pad.size_x, pad.size_y) - pad.drill) / 2.0; }
// A drilled pad's hole is plated when copper stands all round it; a hole as
// wide as its pad or wider has none, and is drilled non-plated.
inline bool plated_pad_hole(const ModelPad& pad) { return pad.plated_hole() && pad_ring(pad) > 0; }

// The box of the board's copper: pads, tracks, dots and copper texts.
Extent copper_extent(const BoardModel& board);

// The outline the set cuts: the closed edge polylines' box, or with none
// the copper's box grown by options.outline_margin. Nothing when the board
// has no closed outline and no margin is given.
std::optional<Extent> cut_extent(const BoardModel& board, const FabSetOptions& options);

// Why the set cannot be made ("" when it can): no closed outline (`cut`
// none), one-point runs that look like vias with no drill file to size
// them.
std::string fab_refusal(const BoardModel& board, const FabSetOptions& options, const std::optional<Extent>& cut);

// What a board house would query: thin rings (pads and vias) and copper
// past the outline `cut`, each named by its place (the first; the rest
// counted).
std::vector<std::string> fab_queries(const BoardModel& board, const std::vector<Via>& vias, const Extent& cut);

}  // namespace boardkit
