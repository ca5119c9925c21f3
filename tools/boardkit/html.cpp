// boardkit html: one self-contained page that shows a board, with --check
// the check's findings on it.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boardkit/export/board_page.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"
#include "tools/boardkit/picture.h"

namespace {

// Loads a board and writes its page, either plain or with the findings of a PageCheck. The parser
// fills a shared HtmlArgs, and run_html is called for each board through add_boards. The drill
// file's holes are read only for the check, as vias.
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
    if (!args.check) {
        cli::Output out(args.output, {args.board, drill});
        boardkit::write_board_page(board, nullptr, out.writer());
        out.commit();
        return;
    }
    const std::optional<boardkit::BoardHoles> holes = cli::read_drill(drill, args.drill, board, false);
    // Stands in when there are no holes; as a named object it outlives `check`, should that keep a
    // reference.
    const std::vector<boardkit::Via> no_vias;
    boardkit::PageCheck check(board, holes ? holes->vias : no_vias);
    try {
        // An optional lets the opening have its own handler while the output lives on for the
        // write.
        std::optional<cli::Output> out;
        try {
            out.emplace(args.output, std::vector<std::string>{args.board, drill});
        } catch (...) {
            // A board the check refuses is said before an output that
            // cannot be written, as when the check ran first.
            check.findings();
            // Reached only when findings() did not throw; a TooDenseBoard from it goes to the
            // outer handler in place of the output's error.
            throw;
        }
        boardkit::write_board_page(board, check, out->writer());
        // Comes after the whole page, so a board refused during the write is never committed.
        out->commit();
    } catch (const boardkit::TooDenseBoard& e) {
        cli::fail(args.board + ": " + e.what());
    }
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
    // Without --check the holes would go unused, so the parser refuses --drill alone. Both options
    // must exist by now.
    html.get_option("--drill")->needs(check);
    return run;
}
