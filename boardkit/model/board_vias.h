// Which one-point runs of a board are vias: the rule the KiCad export and
// the check share. A run of one point is a via when the drill file has a
// hole of a sized tool at it and no drilled pad stands there (the pad owns
// that hole); a hole whose tool has no size makes no via.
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

}  // namespace boardkit
