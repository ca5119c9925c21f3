// boardkit html: one self-contained page that shows a board, with --check
// the check's findings on it.
#include <CLI/CLI.hpp>

#include <memory>

#include "boardkit/export/board_page.h"
#include "boardkit/model/board_check.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"
#include "tools/boardkit/picture.h"

namespace {

struct HtmlArgs {
    std::string board, drill;
    cli::OutputName output;
    bool check = false;
};

void run_html(const HtmlArgs& args) {
    cli::refuse_terminal(args.output, "the page");
    cli::read_once({args.board, args.drill});
    const boardkit::BoardModel board = cli::load_board(args.board);
    boardkit::BoardCheck check;
    if (args.check) {
        const std::vector<boardkit::ModelPoint> holes =
                args.drill.empty() ? std::vector<boardkit::ModelPoint>{} : cli::via_points(args.drill, board, {});
        try {
            check = boardkit::check_board(board, holes);
        } catch (const boardkit::TooDenseBoard& e) {
            cli::fail(args.board + ": " + e.what());
        }
    }
    std::vector<std::string> inputs = {args.board};
    if (!args.drill.empty()) inputs.push_back(args.drill);
    cli::Output out(args.output, inputs);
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
    html.add_option("--drill", args->drill, "with --check: the board's '/L' NC drill file, as for boardkit check")
            ->needs(check);
    return run;
}
