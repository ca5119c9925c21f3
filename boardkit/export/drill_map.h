// The drill map of the set: an SVG drawing of the board's outline with a
// symbol at every hole, one symbol a drill tool, and a table of the tools
// below it (tool, size in inches and mm, holes), for the person who checks
// the drill file against the board by eye. The tools are numbered as the
// set's drill file numbers them: by size, smallest first.
#pragma once

#include <vector>

#include "boardkit/format/file_stream.h"
#include "boardkit/model/board_model.h"
#include "boardkit/photoplot/drill_file.h"

namespace boardkit {

// A hole of the set's drill file: a drilled pad's or a via's.
struct DrillMapHole {
    long size = 0;  // tenths of a mil
    int x = 0, y = 0;
};

// The set's holes as its drill file drills them: every drilled pad (not
// an SMD one), then `vias`, sorted by size, each size's holes in that order.
std::vector<DrillMapHole> drill_map_holes(const BoardModel& board, const std::vector<SizedHole>& vias);

void write_drill_map(const BoardModel& board, const std::vector<DrillMapHole>& holes, ByteWriter& out);

}  // namespace boardkit
