// boardkit bom: a board's parts list, its modules grouped by value and
// module file name, as CSV for an assembly house or JSON for scripts.
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "boardkit/export/parts_list.h"
#include "boardkit/format/screen_text.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"

using namespace boardkit;

namespace {

struct BomOptions {
    std::string board;
    cli::OutputName output;
    bool json = false;
};

constexpr char kCsv[] = ".csv", kJson[] = ".json";

void run_bom(const BomOptions& o) {
    cli::Output out(o.output, {o.board});
    const BoardModel& board = cli::run_board(o.board);
    const auto write = [&](ByteWriter& w) { o.json ? write_parts_json(board, w) : write_parts_csv(board, w); };
    // A board's names reach a terminal through the screen text, as every other text.
    if (cli::to_terminal(o.output)) out.write(screen_text(cli::written_text(write)));
    else write(out.writer());
    out.commit();
}

}  // namespace

cli::Run add_bom_command(CLI::App& cmd) {
    auto o = std::make_shared<BomOptions>();
    cli::Run run = cli::add_boards(cmd, {.extension = kCsv,
                           .output_help = "parts list to write (\"-\" or none: standard output)",
                           .one = [o](const cli::BoardRun& b) {
                               BomOptions one = *o;
                               one.board = b.board;
                               one.output = {b.output, b.force};
                               // Several boards' lists in a folder: <board name>.json with --json.
                               if (b.several && o->json) one.output.path.replace(b.output.size() - (sizeof kCsv - 1), sizeof kCsv - 1, kJson);
                               run_bom(one);
                               return cli::kSucceeded;
                           }});
    cmd.add_flag("--json", o->json, "write the parts list as JSON (with several boards: <board name>.json)");
    return run;
}
