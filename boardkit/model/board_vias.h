// Which holes of a board's drill file are vias: the one rule of every
// output (the check, the design rules, the KiCad board, the page, the
// fabrication set).
// - A hole where a drilled pad stands is the pad's: the pad is drilled
//   already, by its own drill.
// - A one-point run on any other hole of a sized tool is a via, joining the
//   layers; under an SMD pad too (the SMD pad has no hole of its own).
// - A hole on no pad and under no via is a hole of its own (a mounting
//   hole): the fabrication set drills it; there is no via there.
// - A hole under an SMD pad and no via is left out, with a warning: the SMD
//   pad takes none.
// A hole whose tool has no size makes no via and is not drilled.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"

namespace boardkit {

// A hole of the drill file where a via may stand: its place in board mils
// and its tool's size.
struct ViaHole {
    int x = 0, y = 0;
    double inches = 0;
};

// A one-point run that is a via, and its hole.
struct Via {
    int run = 0;  // index into board.runs
    ViaHole hole;
};

// The vias of `board` among the sized `holes`, in run order; where two
// holes share a place, the first listed gives the size.
std::vector<Via> find_vias(const BoardModel& board, const std::vector<ViaHole>& holes);

// A via whose copper is narrower than its hole (to a tenth of a micrometre):
// a ring below nothing, which no board can be made with.
bool narrower_than_hole(const BoardModel& board, const Via& via);

// The warnings of the vias narrower than their holes, the first ten by
// their place and sizes, the rest counted: what `check` and `kicad` say.
std::vector<std::string> narrow_via_warnings(const BoardModel& board, const std::vector<Via>& vias);

// A board's drill file sorted by the rule above.
struct BoardHoles {
    std::vector<ViaHole> drilled;  // the holes of vias and the holes of their own, in the drill file's order
    std::vector<Via> vias;         // in run order
    std::vector<ViaHole> under_smd;  // under an SMD pad and no via: not drilled, in the drill file's order
};
BoardHoles sort_holes(const BoardModel& board, const std::vector<ViaHole>& holes);

// The warnings of the holes left out under SMD pads, the first ten by their
// place and pad, the rest counted.
std::vector<std::string> under_smd_warnings(const BoardModel& board, const std::vector<ViaHole>& holes);

}  // namespace boardkit
