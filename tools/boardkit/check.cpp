// boardkit check: the board's copper checked for shorts, tracks that name
// the wrong net, NetIds that name no pad, open nets and dangling ends, with
// the share of track ends that land somewhere. Text for people (a summary
// line first), --json for scripts; exit 1 when an error is found (with
// --strict also for an open or a dangling end).
#include <CLI/CLI.hpp>

#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "boardkit/export/check_report.h"
#include "boardkit/format/screen_text.h"
#include "boardkit/photoplot/drill_file.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"
#include "tools/boardkit/picture.h"

using namespace boardkit;

namespace {

struct CheckOptions {
    std::string board, drill;
    cli::OutputName output;
    std::vector<std::string> tools;
    bool json = false, strict = false;
};

// With several boards, each board prints its summary line only (with
// --json: its report as an element of one array), and the run ends with
// the totals.
int run_check(const CheckOptions& o, bool several, FindingCounts& total) {
    cli::read_once({o.board, o.drill});
    // The board's warnings are shown with the check's, and are part of its JSON.
    const BoardModel board = cli::read_board(o.board);
    std::vector<std::string> warnings = board.warnings;
    const std::vector<ModelPoint> holes = o.drill.empty() ? std::vector<ModelPoint>{} : cli::via_points(o.drill, board, o.tools);
    BoardCheck check;
    try {
        check = check_board(board, holes);
    } catch (const TooDenseBoard& e) {
        cli::fail(o.board + ": " + e.what());
    }
    const CheckReport report(board, check);
    if (report.low_landing()) warnings.push_back(report.low_landing_warning());
    for (const std::string& w : warnings) cli::warning(o.board + ": " + w);
    cli::Output out(o.output, {o.board, o.drill});
    // Names from the board are shown on a terminal without their control bytes.
    const bool to_terminal = o.output.path.empty() || o.output.path == "-";
    const auto shown = [to_terminal](const std::string& text) {
        return to_terminal ? boardkit::text_for(STDOUT_FILENO, text) : text;
    };
    if (!several) {
        out.write(shown(o.json ? report.json(o.board, !o.drill.empty(), warnings) : report.text(o.board, !o.drill.empty())));
    } else if (o.json) {
        std::string j = report.json(o.board, !o.drill.empty(), warnings);
        j.pop_back();  // its line break: the array's comma or end follows
        out.write(shown((total.boards == 0 ? "[\n" : ",\n") + j));
    } else {
        out.write(shown(report.summary(o.board) + "\n"));
    }
    out.commit();
    total += counts_of(check);
    const bool failed = check.errors() > 0 || (o.strict && (!check.opens.empty() || !check.dangling.empty()));
    return failed ? cli::kFailed : cli::kSucceeded;
}

// The last line of several boards: their findings added up; with --json
// the end of the array.
void print_totals(const FindingCounts& total, const cli::BatchTotals& run, bool json) {
    std::string s;
    if (json) {
        s = total.boards == 0 ? "[]\n" : "\n]\n";
    } else {
        s = "total: " + plural(run.boards, "board", "boards");
        if (run.failed != 0) s += " (" + std::to_string(run.failed) + " not checked)";
        s += ": " + findings_text(total) + "\n";
    }
    cli::Output out({}, {});
    out.write(s);
    out.commit();
}

}  // namespace

cli::Run add_check_command(CLI::App& cmd) {
    auto o = std::make_shared<CheckOptions>();
    auto total = std::make_shared<FindingCounts>();
    cli::Run run = cli::add_boards(cmd, {.one = [o, total](const cli::BoardRun& b) {
                               CheckOptions one = *o;
                               one.board = b.board;
                               return run_check(one, b.several, *total);
                           },
                           .totals = [o, total](const cli::BatchTotals& t) { print_totals(*total, t, o->json); },
                           .one_board_options = {"--drill", "--output"}});
    cmd.add_flag("--json", o->json, "write the findings as JSON");
    cli::add_output_option(cmd, o->output, "the report file of one board")->type_name("FILE");
    CLI::Option* drill = cmd.add_option("--drill", o->drill, "the board's '/L' NC drill file: one-point runs on its holes are vias, joining the layers")
        ->type_name("DRILLFILE");
    cmd.add_option("--tool", o->tools, "tool N is SIZE inches (N=SIZE), for the holes on no pad")
        ->type_name("N=SIZE")
        ->check(cli::tool_size_check(kFirstTool, kLastTool))
        ->needs(drill);
    cmd.add_flag("--strict", o->strict, "exit 1 also for an open net or a dangling end");
    return run;
}
