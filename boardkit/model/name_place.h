// Where a module's names stand. The board file keeps each name's sizes but
// not its place, so every picture and export puts them by one rule: the
// reference (name 1) centred just above the module's pads, the value and
// names 3..8 stacked just below them, each clear of the module's own copper.
// Positions are mils, X right, Y up, as the board model holds them.
#pragma once

#include "boardkit/model/board_model.h"

namespace boardkit {

// The box the copper of a module's pads covers; a module without pads has
// an empty box at its position.
struct PadExtent {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;
};
PadExtent pad_extent(const ModelModule& module);

// A name as it stands: the centre of its text box and its capital height
// and cell width (the name's own sizes, or the default when the board gives
// none).
struct NamePlace {
    int x = 0, y = 0;
    int height = 0, width = 0;
};

constexpr int kDefaultNameHeight = 40, kDefaultNameWidth = 36;  // mils, for names without sizes
// Gap between the pads' extent and a name, and between stacked names, as a
// share of the name's height (a quarter), at least this many mils.
constexpr int kMinNameGap = 10;

// The place of name `index` (0: the reference, 1: the value, 2..7: names
// 3..8) of `module`; `index` must be below module.names.size().
NamePlace place_name(const ModelModule& module, std::size_t index);

}  // namespace boardkit
