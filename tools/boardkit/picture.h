// What `boardkit svg`, `boardkit html` and `boardkit check` share: the
// choice of layers, and the holes of a drill file.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/export/board_svg.h"

namespace cli {

// Only the layers named in `layers` (all when it is empty).
void choose_layers(const std::vector<int>& layers, boardkit::SvgOptions& options);

// The holes of the '/L' NC drill file at `path`, in mils; a file that
// cannot be read fails the run.
std::vector<boardkit::ModelPoint> drill_holes(const std::string& path);

}  // namespace cli
