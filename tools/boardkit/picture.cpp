#include "tools/boardkit/picture.h"

#include "tools/boardkit/cli.h"

namespace cli {

void choose_layers(const std::vector<int>& layers, boardkit::SvgOptions& options) {
    if (layers.empty()) return;
    options.layers.fill(false);
    for (int l : layers) options.layers[static_cast<std::size_t>(l)] = true;
}

std::vector<boardkit::ModelPoint> drill_holes(const std::string& path) {
    std::vector<boardkit::ModelPoint> holes;
    for (const boardkit::DrillHole& h : read_drill_holes(path)) holes.push_back({h.x, h.y});
    return holes;
}

}  // namespace cli
