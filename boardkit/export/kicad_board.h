// A board carried into KiCad 6: the board model written as a KiCad board
// file (`(kicad_pcb (version 20211014) ...)`), in millimetres with Y down.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/format/file_stream.h"
#include "boardkit/photoplot/drill_file.h"

namespace boardkit {

// A hole of the drill file where a via may stand: its place in board mils
// and its tool's size.
using ViaHole = SizedHole;

// Writes `board` to `out`. With the drill file's `holes`, a run of one
// point that stands on a hole where no drilled pad stands becomes a via of
// that hole's size; every other one-point run stays a zero-length segment
// (nullptr: no drill file). What the file cannot carry as the board holds it
// is added to `warnings`, once a kind.
void write_kicad_board(const BoardModel& board, const std::vector<ViaHole>* holes, ByteWriter& out,
        std::vector<std::string>& warnings);

// A board text as a quoted KiCad string: DOS characters from 0x80 up in
// UTF-8 (code page 437), quotes and backslashes escaped, control bytes as
// \xHH.
std::string kicad_quoted(std::string_view text);

}  // namespace boardkit
