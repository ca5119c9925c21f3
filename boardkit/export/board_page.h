// The board's page: one self-contained HTML file that shows the board's
// picture with a few lines of plain JavaScript. The wheel zooms about the
// pointer, a drag pans, a click on a pad or a track lights its net; beside
// the picture a panel holds the layers (top, bottom, inner, each in its
// colour), the nets with a search box, and the check's findings when the
// page is given them; below it a status line shows the pointer's place on
// the board in mils and mm, a measured distance and what is under the
// pointer. Keys: F fit, R reset, M measure, T theme, P panel.
#pragma once

#include "boardkit/model/board_check.h"
#include "boardkit/model/board_model.h"
#include "boardkit/format/file_stream.h"

namespace boardkit {

// Writes the page; `check`, when given, puts its findings on the page: a
// list and a marker at each, choosing one zooms to it and lights its copper.
void write_board_page(const BoardModel& board, const BoardCheck* check, ByteWriter& out);

}  // namespace boardkit
