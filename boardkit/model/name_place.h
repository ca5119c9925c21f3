// Where a module's names stand. The board file keeps each name's sizes but
// not its place, so every picture and export puts them by one rule, for the
// whole board at once: each name takes the first of its places that clears
// every pad, track, board text and already placed name of every module. The reference
// (name 1) tries just above its module's pads, then below, left and right of
// them, then the same at three quarters and at half its size; the value and
// names 3..8 try below first, then above, left and right, each side also a
// line or more further out. The references are placed before the other
// names. Where nothing clears, the name stands where it meets the fewest
// items. Linear in the board's items: the items are held in a grid of cells.
// Positions are mils, X right, Y up, as the board model holds them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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
// none, made smaller where the full size finds no room).
struct NamePlace {
    int x = 0, y = 0;
    int height = 0, width = 0;
};

constexpr int kDefaultNameHeight = 40, kDefaultNameWidth = 36;  // mils, for names without sizes
// Gap between the pads' extent and a name, and between stacked names, as a
// share of the name's height (a quarter), at least this many mils.
constexpr int kMinNameGap = 10;

// The box a name's strokes fill: its cells side by side, less the blank
// third of the last cell, centred on the place; its capital height.
struct NameBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
NameBox name_box(const NamePlace& place, std::size_t characters);

// The places of every name of every module of a board.
struct BoardNames {
    std::vector<std::vector<NamePlace>> places;  // by module, then by name
    // The names that found no place clear of everything: (module, name).
    std::vector<std::pair<std::size_t, std::size_t>> crowded;

    const NamePlace& at(std::size_t module, std::size_t name) const { return places[module][name]; }
};
BoardNames place_names(const BoardModel& board);
// The same on the board's copper grid (copper_grid()), which takes the
// board's texts and the names as items of no owner.
class ItemGrid;
BoardNames place_names(const BoardModel& board, ItemGrid& copper);

// One warning for each module with a crowded name, naming the module (the
// first ten, the rest counted).
std::vector<std::string> crowded_name_warnings(const BoardModel& board, const BoardNames& names);

}  // namespace boardkit
