// The drill map of the set: an SVG drawing of the board's outline with a
// symbol at every hole, one symbol a drill tool, and a table of the tools
// below it (drill file, tool, size in inches and mm, holes), for the person
// who checks the drill files against the board by eye.
#pragma once

#include <vector>

#include "boardkit/format/file_stream.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

// A tool of the set's drill files and its holes: the plated file's tools
// first, then the non-plated file's, each file's numbered from 1.
struct DrillMapTool {
    bool plated = true;
    unsigned number = 1;
    long size = 0;  // tenths of a mil
    std::vector<ModelPoint> holes;
};

void write_drill_map(const BoardModel& board, const std::vector<DrillMapTool>& tools, ByteWriter& out);

}  // namespace boardkit
