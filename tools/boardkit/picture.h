// What `boardkit svg` takes of a picture's options: the choice of layers.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/export/board_svg.h"

namespace cli {

// Only the layers named in `layers` (all when it is empty).
void choose_layers(const std::vector<int>& layers, boardkit::SvgOptions& options);

}  // namespace cli
