// boardkit svg: a picture of a board.
#include <CLI/CLI.hpp>

#include <memory>

#include "boardkit/export/board_svg.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"
#include "tools/boardkit/picture.h"

namespace {

// Filled while the command line is parsed, then read by run_svg; the initial values stand for
// options not given.
struct SvgArgs {
    std::string board;
    cli::OutputName output;
    std::vector<int> layers;
    bool mirror = false, scale_bar = false;
    std::string theme = "dark";
};

void run_svg(const SvgArgs& args) {
    // Comes first, so a refused run neither asks for the board nor constructs an Output.
    cli::refuse_terminal(args.output, "the picture");
    const boardkit::BoardModel& board = cli::run_board(args.board);
    boardkit::SvgOptions options;
    options.mirror = args.mirror;
    options.scale_bar = args.scale_bar;
    options.light = args.theme == "light";
    cli::choose_layers(args.layers, options);
    cli::Output out(args.output, {args.board});
    boardkit::write_board_svg(board, options, out.writer());
    // Reached only if the writer returned normally; an exception skips the commit.
    out.commit();
}

}  // namespace

cli::Run add_svg_command(CLI::App& svg) {
    // The options below hold references to these fields and fill them after this function has
    // returned, hence the shared heap object.
    auto args = std::make_shared<SvgArgs>();
    cli::Run run = cli::add_boards(svg, {.extension = ".svg",
                           .output_help = "SVG file to write (\"-\" or none: standard output)",
                           .one = cli::each_board(args, run_svg)});
    // The delimiter splits 1,2 into two values and the range check tests each, so choose_layers
    // indexes only with 1 to kCopperLayers.
    svg.add_option("--layers", args->layers, "copper layers to draw, as 1,2 (default: all)")
            ->type_name("LAYER,...")
            ->delimiter(',')
            ->check(CLI::Range(1, boardkit::kCopperLayers).description(""));
    svg.add_flag("--mirror", args->mirror, "the board seen from the solder side");
    svg.add_flag("--scale-bar", args->scale_bar, "a bar of a round length below the board, for prints");
    // run_svg compares with "light" alone, so without this check a misspelt theme would silently
    // draw dark.
    svg.add_option("--theme", args->theme, "the ground: dark (the default) or light, for prints")
            ->check(CLI::IsMember({"dark", "light"}).description(""))
            ->type_name("dark|light");
    return run;
}
