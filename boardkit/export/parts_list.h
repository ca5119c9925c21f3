// A board's parts list (bill of materials), as an assembly house orders
// parts from it: one row a group of modules of one value and one module
// file name (board_parts.h), with its count and its references. CSV in the
// columns of KiCad's grouped parts list (Item, Qty, Reference(s), Value,
// Footprint), or JSON for scripts.
#pragma once

#include "boardkit/format/file_stream.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

void write_parts_csv(const BoardModel& board, ByteWriter& out);

// {"board": label, "parts": [{"item", "quantity", "references": [...],
// "value", "footprint"}, ...]}
void write_parts_json(const BoardModel& board, ByteWriter& out);

}  // namespace boardkit
