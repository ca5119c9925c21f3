// The assembly drawing of the set: the board seen from the component side
// as a person who solders it by hand looks at it, an SVG of the outline,
// every pad, each module's box (its pads' extent) and each module's
// reference and value where every picture and export puts them (the names'
// places of name_place.h), for working down the parts list.
#pragma once

#include "boardkit/format/file_stream.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

void write_assembly_drawing(const BoardModel& board, ByteWriter& out);

}  // namespace boardkit
