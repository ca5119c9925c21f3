// boardkit kicad: a board as a KiCad 6 board file, to be opened, edited and
// plotted in KiCad. With the drill file, the one-point runs that stand on
// a hole of their own become vias.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/export/kicad_board.h"
#include "boardkit/photoplot/drill_file.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"

using namespace boardkit;

namespace {

struct KicadOptions {
    std::string board;
    cli::DrillOptions drill;
    cli::OutputName output;
};

void run_kicad(const KicadOptions& o) {
    const std::string drill = cli::drill_file(o.drill, o.board);
    cli::read_once({o.board, drill});
    const BoardModel board = cli::load_board(o.board);
    const std::optional<BoardHoles> holes = cli::read_drill(drill, o.drill, board, false);
    cli::Output out(o.output, {o.board, drill});
    std::vector<std::string> warnings;
    write_kicad_board(board, holes ? &*holes : nullptr, out.writer(), warnings);
    out.commit();
    for (const std::string& w : warnings) cli::warning(o.board + ": " + w);
}

}  // namespace

cli::Run add_kicad_command(CLI::App& cmd) {
    auto o = std::make_shared<KicadOptions>();
    cli::Run run = cli::add_boards(cmd, {.extension = ".kicad_pcb",
                           .output_help = "the KiCad board file (default: standard output)",
                           .one = cli::each_board(o, run_kicad),
                           .one_board_options = {"--drill"}});
    cli::add_drill_options(cmd, o->drill, "one-point runs on its holes become vias");
    return run;
}
