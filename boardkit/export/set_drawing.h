// What the set's SVG drawings (the drill map, the assembly drawing) share:
// the board's closed outline and its extent, whole mils as numbers, and the
// head of the picture with the board's name in its title. A drawing is in
// mils with the SVG's Y down, so a board point (x, y) is drawn at (x, -y).
#pragma once

#include <climits>
#include <string_view>

#include "boardkit/export/text_blocks.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

// A box of board points, mils, Y up.
struct DrawingBox {
    long x0 = LONG_MAX, y0 = LONG_MAX, x1 = LONG_MIN, y1 = LONG_MIN;
    void add(long x, long y);
    bool empty() const { return x0 > x1; }
};

// The closed polylines of the board's edge: the cut.
bool closed_edge(const ModelEdge& e);
// The box of the closed outline (empty without one).
DrawingBox outline_extent(const BoardModel& board);

void svg_number(TextBlocks& t, long n);
// The <svg> element's start over the box (x, y with Y down, width, height,
// mils), a white sheet, and a title: `title` and the board's name.
void svg_head(TextBlocks& t, ByteWriter& out, const long box[4], std::string_view title, const BoardModel& board);
// The closed outline as black polylines.
void svg_outline(TextBlocks& t, const BoardModel& board);

}  // namespace boardkit
