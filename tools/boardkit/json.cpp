// boardkit json: the board model as JSON, for scripts and as the ground
// truth of the pictures (boardkit/export/board_json.h).
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "boardkit/export/board_json.h"
#include "boardkit/format/screen_text.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"

using namespace boardkit;

namespace {

void run_json(const std::string& path, const cli::OutputName& output) {
    cli::Output out(output, {path});
    std::vector<std::string> warnings;
    const BoardModel& board = cli::run_board(path, [&](const Diagnostic& d) {
        cli::say_warning(d);
        warnings.push_back(d.text);
    });
    // A terminal is shown the text through the screen text, as every other text.
    if (cli::to_terminal(output))
        out.write(screen_text(cli::written_text([&](ByteWriter& w) { write_board_json(board, warnings, w); })));
    else write_board_json(board, warnings, out.writer());
    out.commit();
}

}  // namespace

cli::Run add_json_command(CLI::App& json) {
    cli::Run run = cli::add_boards(json, {.extension = ".json",
                            .output_help = "JSON file to write (default: standard output)",
                            .one = [](const cli::BoardRun& b) {
                                run_json(b.board, {b.output, b.force});
                                return cli::kSucceeded;
                            }});
    return run;
}
