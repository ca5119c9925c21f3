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
    std::string board, drill;
    cli::OutputName output;
    std::vector<std::string> tools;
};

void run_kicad(const KicadOptions& o) {
    cli::read_once({o.board, o.drill});
    const BoardModel board = cli::load_board(o.board);
    std::optional<std::vector<ViaHole>> holes;
    if (!o.drill.empty()) holes = cli::sized_drill_holes(o.drill, board, o.tools);
    cli::Output out(o.output, {o.board, o.drill});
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
    CLI::Option* drill = cmd.add_option("--drill", o->drill, "the board's '/L' NC drill file: one-point runs on its holes become vias")
        ->type_name("DRILLFILE");
    cmd.add_option("--tool", o->tools, "tool N is SIZE inches (N=SIZE), for the holes on no pad")
        ->type_name("N=SIZE")
        ->check(cli::tool_size_check(kFirstTool, kLastTool))
        ->needs(drill);
    return run;
}
