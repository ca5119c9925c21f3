// A solder paste layer of the set: the stencil's openings, one flash a
// surface (SMD) pad at the pad's own size. A board of this kind has its
// surface pads on the component side, so the bottom layer has none; a pad
// drilled through and a pad that is no SMD pad (an edge finger, a pad
// whose drill the board leaves at 0) take no paste, as in `boardkit
// kicad`'s board.
#pragma once

#include "boardkit/photoplot/gerber_writer.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

// Flashes the paste of one side into `g` and finishes the file.
void plot_paste(const BoardModel& board, bool top, GerberWriter& g);

}  // namespace boardkit
