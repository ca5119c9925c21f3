// What `boardkit svg` and `boardkit html` share: reading the board they
// draw and the choice of layers.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/export/board_svg.h"

namespace cli {

// The board at `path`, its warnings shown; a board that cannot be read
// fails the run.
boardkit::BoardModel read_picture_board(const std::string& path);

// Only the layers named in `layers` (all when it is empty).
void choose_layers(const std::vector<int>& layers, boardkit::SvgOptions& options);

}  // namespace cli
