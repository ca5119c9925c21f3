// boardkit kicad: a board as a KiCad 6 board file, to be opened, edited and
// plotted in KiCad. With the drill file, the one-point runs that stand on
// a hole of their own become vias.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "boardkit/board_model.h"
#include "boardkit/kicad_board.h"
#include "tools/boardkit/cli.h"

namespace {

struct KicadOptions {
    std::string board, output, drill;
};

std::vector<boardkit::ViaHole> via_holes(const std::string& drill, const boardkit::BoardModel& board) {
    (void)board;
    if (drill.empty()) return {};
    cli::fail("--drill is not built yet");
}

void run_kicad(const KicadOptions& o) {
    boardkit::BoardModel board;
    std::string error;
    if (!boardkit::read_board_model(o.board.c_str(), board, error)) cli::fail(o.board + ": " + error);
    for (const std::string& w : board.warnings) cli::warning(o.board + ": " + w);
    const std::vector<boardkit::ViaHole> holes = via_holes(o.drill, board);
    std::vector<std::string> inputs{o.board};
    if (!o.drill.empty()) inputs.push_back(o.drill);
    cli::Output out(o.output, inputs);
    std::vector<std::string> warnings;
    boardkit::write_kicad_board(board, holes, out.writer(), warnings);
    out.commit();
    for (const std::string& w : warnings) cli::warning(o.board + ": " + w);
}

}  // namespace

void add_kicad_command(CLI::App& app) {
    auto options = std::make_shared<KicadOptions>();
    CLI::App* kicad = app.add_subcommand("kicad", "Write a board as a KiCad 6 board file (.kicad_pcb).");
    kicad->add_option("BOARD", options->board, "The OrCAD/PCB v2.0x board file")->required();
    kicad->add_option("-o,--output", options->output, "The KiCad board file to write (- or none: standard output)");
    kicad->add_option("--drill", options->drill, "The board's NC drill file: its holes under one-point runs become vias");
    kicad->callback([options] { run_kicad(*options); });
}
