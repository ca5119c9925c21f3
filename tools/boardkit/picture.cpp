/*
 * Turns a layer list into drawing flags and stops output bound for a terminal.
 */
#include "tools/boardkit/picture.h"

#include <memory>
#include <unistd.h>


namespace cli {

void choose_layers(const std::vector<int>& layers, boardkit::SvgOptions& options) {
    if (layers.empty()) return;
    // Cleared first, so the list 1,2 leaves only entries 1 and 2 true; repeats change nothing.
    options.layers.fill(false);
    for (int l : layers) options.layers[static_cast<std::size_t>(l)] = true;
}

void refuse_terminal(const OutputName& output, const std::string& what) {
    if (output.path.empty() && isatty(STDOUT_FILENO) == 1)
        fail("not writing " + what + " to a terminal: give -o FILE (or -o - to write it there all the same)");
}

}  // namespace cli
