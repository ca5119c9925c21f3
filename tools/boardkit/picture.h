// What `boardkit svg` and `boardkit html` share: the choice of layers.
#pragma once

#include <string>
#include <vector>

#include "boardkit/export/board_svg.h"

namespace cli {

// Only the layers named in `layers` (all when it is empty).
void choose_layers(const std::vector<int>& layers, boardkit::SvgOptions& options);

}  // namespace cli
