// The board model as JSON, for scripts and as the ground truth of the
// pictures. The schema is docs/board.schema.json.
//
// A board holds up to 65,535 edge points and 65,535 track points, so the
// text is formed straight into the output, field by field, instead of as a
// tree of JSON values dumped at the end; nlohmann-json escapes every string
// that is not plain printable ASCII.
#pragma once

#include "boardkit/format/file_stream.h"
#include <string>
#include <vector>

#include "boardkit/model/board_model.h"

namespace boardkit {

// `warnings`: what the board's reading said of it, written with the board.
void write_board_json(const BoardModel& board, const std::vector<std::string>& warnings, ByteWriter& out);

}  // namespace boardkit
