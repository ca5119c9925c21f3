// The placement file (pick and place, centroid file) of a board: a row a
// module, in reference order, with its value, module file name, place,
// rotation and side, in the columns of KiCad's CSV position file (Ref, Val,
// Package, PosX, PosY in mm, Rot, Side), then the place again in mils
// (PosXMil, PosYMil), all from the board's origin, X right, Y up.
//
// The place is the module's own position, which the board file gives and
// `boardkit kicad` puts its footprint at. The board file keeps no turn of a
// module (its pads stand at board positions, already turned), so every
// module is at 0 degrees as its pads lie; and every module is on the top:
// a board of this kind puts its surface pads on the component side.
#pragma once

#include "boardkit/format/file_stream.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

void write_placement_csv(const BoardModel& board, ByteWriter& out);

}  // namespace boardkit
