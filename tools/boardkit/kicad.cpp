// boardkit kicad: a board as a KiCad 6 board file, to be opened, edited and
// plotted in KiCad, or as a KiCad project with its rules and its footprint
// library. With the drill file, the one-point runs that stand on a hole of
// their own become vias.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/export/kicad_board.h"
#include "boardkit/export/kicad_project.h"
#include "boardkit/photoplot/drill_file.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"

using namespace boardkit;

namespace {

struct KicadOptions {
    std::string board;
    cli::DrillOptions drill;
    cli::OutputName output;
    std::string project;  // the project's folder; "": a board file alone
};

void run_kicad(const KicadOptions& o) {
    const std::string drill = cli::drill_file(o.drill, o.board);
    cli::read_once({o.board, drill});
    const BoardModel& board = cli::run_board(o.board);
    const std::optional<BoardHoles> holes = cli::read_drill(drill, o.drill, board, false);
    cli::HeldWarnings warnings(o.board);
    if (!o.project.empty()) {
        KicadProjectOptions project{o.project, cli::board_name(o.board), holes ? &*holes : nullptr, o.output.force,
                                    {o.board, drill}};
        if (const auto files = write_kicad_project(board, project, warnings.sink()); !files) cli::fail(files.error());
    } else {
        cli::Output out(o.output, {o.board, drill});
        write_kicad_board(board, holes ? &*holes : nullptr, out.writer(), warnings.sink());
        out.commit();
    }
    warnings.say();
}

// The project's folder: -o's when it ends in '/' (of one board) or with
// --project; with --project and several boards or no -o, one a board,
// named by the board.
std::string project_folder(const CLI::App& cmd, bool project, const cli::BoardRun& b) {
    const CLI::Option* output = cmd.get_option("--output");
    const std::string given = output->count() > 0 ? output->as<std::string>() : "";
    const bool slash = !given.empty() && given.back() == '/';
    if (!project && (!slash || b.several)) return "";
    if (b.several) return b.output.substr(0, b.output.size() - std::string(".kicad_pcb").size());
    if (given.empty() || given == "-") return cli::board_name(b.board);
    return slash && given.size() > 1 ? given.substr(0, given.size() - 1) : given;
}

}  // namespace

cli::Run add_kicad_command(CLI::App& cmd) {
    auto o = std::make_shared<KicadOptions>();
    auto project = std::make_shared<bool>(false);
    const CLI::App* app = &cmd;
    cli::Run run = cli::add_boards(cmd, {.extension = ".kicad_pcb",
                           .output_help = "the KiCad board file (default: standard output)",
                           .one = [o, app, project](const cli::BoardRun& b) {
                               KicadOptions one = *o;
                               one.board = b.board;
                               one.output = {b.output, b.force};
                               one.project = project_folder(*app, *project, b);
                               run_kicad(one);
                               return 0;
                           },
                           .one_board_options = {"--drill"}});
    cli::add_drill_options(cmd, o->drill, "one-point runs on its holes become vias");
    cmd.add_flag("--project", *project,
                 "write a KiCad project into the folder -o names (-o DIR/ does too): NAME.kicad_pro, "
                 "NAME.kicad_pcb, fp-lib-table and the footprint library NAME.pretty/");
    return run;
}
