// What `boardkit svg` takes of a picture's options (the choice of layers),
// and what it and `boardkit html` share: no page or picture into a terminal.
#pragma once

#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/export/board_svg.h"
#include "tools/boardkit/cli.h"

namespace cli {

// Only the layers named in `layers` (all when it is empty).
void choose_layers(const std::vector<int>& layers, boardkit::SvgOptions& options);

// A page or a picture is not poured into a terminal: with no -o and
// standard output a terminal the run is refused with a hint, as gzip
// refuses to write compressed data to one; "-o -" writes it there all the
// same.
void refuse_terminal(const OutputName& output, const std::string& what);

}  // namespace cli
