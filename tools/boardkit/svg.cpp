// boardkit svg: a picture of a board.
#include <CLI/CLI.hpp>

#include <memory>

#include "boardkit/export/board_svg.h"
#include "tools/boardkit/cli.h"
#include "tools/boardkit/picture.h"

namespace {

struct SvgArgs {
    std::string board, output;
    std::vector<int> layers;
    bool mirror = false;
};

void run_svg(const SvgArgs& args) {
    const boardkit::BoardModel board = cli::load_board(args.board);
    boardkit::SvgOptions options;
    options.mirror = args.mirror;
    cli::choose_layers(args.layers, options);
    cli::Output out(args.output, {args.board});
    boardkit::write_board_svg(board, options, out.writer());
    out.commit();
}

}  // namespace

void add_svg_command(CLI::App& app) {
    auto args = std::make_shared<SvgArgs>();
    CLI::App* svg = app.add_subcommand("svg", "Draw a board as an SVG picture.");
    svg->add_option("BOARD", args->board, "OrCAD/PCB v2.0x board file")->required();
    svg->add_option("-o,--output", args->output, "SVG file to write (\"-\" or none: standard output)");
    svg->add_option("--layers", args->layers, "copper layers to draw, as 1,2 (default: all)")
            ->delimiter(',')
            ->check(CLI::Range(1, boardkit::kCopperLayers));
    svg->add_flag("--mirror", args->mirror, "the board seen from the solder side");
    svg->callback([args] { run_svg(*args); });
}
