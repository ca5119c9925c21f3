#include "tools/boardkit/picture.h"

#include <memory>
#include <unistd.h>

#include "boardkit/model/board_vias.h"
#include "tools/boardkit/cli.h"

namespace cli {

void choose_layers(const std::vector<int>& layers, boardkit::SvgOptions& options) {
    if (layers.empty()) return;
    options.layers.fill(false);
    for (int l : layers) options.layers[static_cast<std::size_t>(l)] = true;
}

std::vector<boardkit::ModelPoint> via_points(const std::string& drill, const boardkit::BoardModel& board,
                                             const std::vector<std::string>& tool_options) {
    std::vector<boardkit::ModelPoint> points;
    for (const boardkit::Via& v : boardkit::find_vias(board, sized_drill_holes(drill, board, tool_options)))
        points.push_back({v.hole.x, v.hole.y});
    return points;
}

void refuse_terminal(const OutputName& output, const std::string& what) {
    if (output.path.empty() && isatty(STDOUT_FILENO) == 1)
        fail("not writing " + what + " to a terminal: give -o FILE (or -o - to write it there all the same)");
}

}  // namespace cli
