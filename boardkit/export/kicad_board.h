// A board carried into KiCad 6: the board model written as a KiCad board
// file (`(kicad_pcb (version 20211014) ...)`), in millimetres with Y down.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/model/board_vias.h"
#include "boardkit/format/file_stream.h"

namespace boardkit {

// Writes `board` to `out`, on a sheet: the board's box a margin in from the
// page's top left corner (A4 when it fits, else the smallest larger page),
// its aux and grid origins at the board's (0,0), so that KiCad's plots and
// drill files against the aux origin give the board's own coordinates.
// With the drill file's `holes`, the one-point runs that are vias (the
// rule of board_vias.h) become vias of their hole's size; every other
// one-point run stays a zero-length segment (nullptr: no drill file). Only
// closed edge polylines go onto Edge.Cuts, open ones onto Dwgs.User. The
// design rules of the board's setup and its Default net class are the
// board's own, as measure_design_rules finds them. What the file cannot
// carry as the board holds it, and what the board gets wrong, is added to
// `warnings`.
void write_kicad_board(const BoardModel& board, const BoardHoles* holes, ByteWriter& out,
        std::vector<std::string>& warnings);

// A board text as a quoted KiCad string: DOS characters from 0x80 up in
// UTF-8 (code page 437), quotes and backslashes escaped, control bytes as
// \xHH.
std::string kicad_quoted(std::string_view text);

}  // namespace boardkit
