#include "tools/boardkit/picture.h"

#include <memory>


namespace cli {

void choose_layers(const std::vector<int>& layers, boardkit::SvgOptions& options) {
    if (layers.empty()) return;
    options.layers.fill(false);
    for (int l : layers) options.layers[static_cast<std::size_t>(l)] = true;
}

}  // namespace cli
