// What `boardkit svg`, `boardkit html` and `boardkit check` share: the
// choice of layers, and the holes of a drill file.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/export/board_svg.h"
#include "tools/boardkit/cli.h"

namespace cli {

// Only the layers named in `layers` (all when it is empty).
void choose_layers(const std::vector<int>& layers, boardkit::SvgOptions& options);

// The places of the board's vias by the '/L' NC drill file at `drill` (the
// rule `kicad` shares: a one-point run on a hole of a sized tool where no
// drilled pad stands), the tools sized by the pads under their holes or by
// the --tool options; a file that cannot be read fails the run.
std::vector<boardkit::ModelPoint> via_points(const std::string& drill, const boardkit::BoardModel& board,
                                             const std::vector<std::string>& tool_options);

// A page or a picture is not poured into a terminal: with no -o and
// standard output a terminal the run is refused with a hint, as gzip
// refuses to write compressed data to one; "-o -" writes it there all the
// same.
void refuse_terminal(const OutputName& output, const std::string& what);

}  // namespace cli
