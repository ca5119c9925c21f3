// What the set's SVG drawings (the drill map, the assembly drawing) share:
// the board's closed outline (fab_geometry.h), whole mils as numbers, and
// the head of the picture with the board's name in its title. A drawing is in
// mils with the SVG's Y down, so a board point (x, y) is drawn at (x, -y).
#pragma once

#include <string_view>

#include "boardkit/export/fab_geometry.h"
#include "boardkit/export/text_blocks.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

void svg_number(TextBlocks& t, long n);
// The <svg> element's start over the box (x, y with Y down, width, height,
// mils), a white sheet, and a title: `title` and the board's name.
void svg_head(TextBlocks& t, ByteWriter& out, const long box[4], std::string_view title, const BoardModel& board);
// The closed outline as black polylines.
void svg_outline(TextBlocks& t, const BoardModel& board);

}  // namespace boardkit
