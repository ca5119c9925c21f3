// boardkit html: one self-contained page that shows a board, with --check
// the check's findings on it.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>

#include "boardkit/export/board_page.h"
#include "boardkit/model/board_check.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"
#include "tools/boardkit/picture.h"

namespace {

struct HtmlArgs {
    std::string board;
    cli::DrillOptions drill;
    cli::OutputName output;
    bool check = false;
};

void run_html(const HtmlArgs& args) {
    cli::refuse_terminal(args.output, "the page");
    const std::string drill = cli::drill_file(args.drill, args.board);
    cli::read_once({args.board, drill});
    const boardkit::BoardModel& board = cli::run_board(args.board);
    boardkit::BoardCheck check;
    if (args.check) {
        const std::optional<boardkit::BoardHoles> holes = cli::read_drill(drill, args.drill, board, false);
        try {
            check = boardkit::check_board(board, holes ? holes->vias : std::vector<boardkit::Via>{});
        } catch (const boardkit::TooDenseBoard& e) {
            cli::fail(args.board + ": " + e.what());
        }
    }
    cli::Output out(args.output, {args.board, drill});
    boardkit::write_board_page(board, args.check ? &check : nullptr, out.writer());
    out.commit();
}

}  // namespace

cli::Run add_html_command(CLI::App& html) {
    auto args = std::make_shared<HtmlArgs>();
    cli::Run run = cli::add_boards(html, {.extension = ".html",
                            .output_help = "HTML file to write (\"-\" or none: standard output)",
                            .one = cli::each_board(args, run_html),
                            .one_board_options = {"--drill"}});
    CLI::Option* check = html.add_flag("--check", args->check, "the board check's findings on the page");
    cli::add_drill_options(html, args->drill, "with --check, one-point runs on its holes are vias, as for boardkit check");
    html.get_option("--drill")->needs(check);
    return run;
}
