#include "tools/boardkit/picture.h"

#include <memory>

#include "boardkit/photoplot/drill_file.h"
#include "tools/boardkit/cli.h"

namespace cli {

boardkit::BoardModel read_picture_board(const std::string& path) {
    boardkit::BoardModel board;
    std::string error;
    if (!boardkit::read_board_model(path.c_str(), board, error)) fail(path + ": " + error);
    for (const std::string& w : board.warnings) warning(path + ": " + w);
    return board;
}

void choose_layers(const std::vector<int>& layers, boardkit::SvgOptions& options) {
    if (layers.empty()) return;
    options.layers.fill(false);
    for (int l : layers) options.layers[static_cast<std::size_t>(l)] = true;
}

std::vector<boardkit::ModelPoint> drill_holes(const std::string& path) {
    using namespace boardkit;
    std::unique_ptr<PlotLineReader> in = PlotLineReader::open(path.c_str());
    if (!in) fail("cannot open " + path);
    DrillFileReader reader(*in);
    std::vector<ModelPoint> holes;
    for (DrillHole h; reader.next(h);) holes.push_back({h.x, h.y});
    if (const PlotMessage* m = reader.fault())
        fail(m->line == 0 ? path + ": " + m->text : at_line(path, m->line, m->text));
    if (!reader.holes_on()) warning(path + ": no M72 in the drill file: it switches no hole on");
    return holes;
}

}  // namespace cli
