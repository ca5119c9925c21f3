// The assembly drawing of the set: the board seen from the component side
// as a person who solders it by hand looks at it, an SVG of the outline,
// every pad, each module's box (its pads' extent) and each module's
// reference and value where every picture and export puts them (the names'
// places of name_place.h), for working down the parts list.
#pragma once

#include "boardkit/format/file_stream.h"
#include "boardkit/model/board_model.h"
#include "boardkit/model/name_place.h"

namespace boardkit {

// `names` are the board's names as place_names() places them: the set
// places them once for the legend and this drawing.
void write_assembly_drawing(const BoardModel& board, const BoardNames& names, ByteWriter& out);

}  // namespace boardkit
