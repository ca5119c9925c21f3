// boardkit check: the board's copper checked for shorts, tracks that name
// the wrong net, NetIds that name no pad, open nets and dangling ends, with
// the share of track ends that land somewhere. Text for people (a summary
// line first), --json for scripts; exit 1 when an error is found (with
// --strict also for an open or a dangling end).
#include <CLI/CLI.hpp>

#include <unistd.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "boardkit/export/check_report.h"
#include "boardkit/format/screen_text.h"
#include "boardkit/model/board_vias.h"
#include "boardkit/photoplot/drill_file.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"

using namespace boardkit;

namespace {

struct CheckOptions {
    std::string board;
    cli::DrillOptions drill;
    cli::OutputName output;
    bool json = false, strict = false;
};

// What several boards' check adds up: the findings, and with -o FILE the
// report of them all, written when the last board has been checked.
struct CheckRun {
    FindingCounts total;
    std::string held;
    std::vector<std::string> inputs;
};

bool to_file(const cli::OutputName& output) { return !output.path.empty() && output.path != "-"; }

// Names from the board are shown on a terminal without their control
// bytes; a report going to a file is written as it is, not copied first.
void write_shown(cli::Output& out, const cli::OutputName& output, const std::string& text) {
    if (to_file(output)) out.write(text);
    else out.write(boardkit::text_for(STDOUT_FILENO, text));
}

// The text report names a screenful of pads at most in a line (-v: all).
constexpr std::size_t kScreenfulOfPads = 200;

// With several boards, each board prints its summary line only (with
// --json: its report as an element of one array), and the run ends with
// the totals.
int run_check(const CheckOptions& o, bool several, CheckRun& run) {
    FindingCounts& total = run.total;
    const std::string drill = cli::drill_file(o.drill, o.board);
    cli::read_once({o.board, drill});
    // The board's warnings are shown with the check's, and are part of its JSON.
    std::vector<std::string> warnings;
    const BoardModel& board = cli::run_board(o.board, [&](const Diagnostic& d) { warnings.push_back(d.text); });
    const std::optional<BoardHoles> holes = cli::read_drill(drill, o.drill, board, false);
    // A via narrower than its hole, warned as `kicad` warns it.
    if (holes)
        for (std::string& w : narrow_via_warnings(board, holes->vias)) warnings.push_back(std::move(w));
    BoardCheck check;
    try {
        check = check_board(board, holes ? holes->vias : std::vector<Via>{});
    } catch (const TooDenseBoard& e) {
        cli::fail(o.board + ": " + e.what());
    }
    const CheckReport report(board, check);
    if (report.low_landing()) warnings.push_back(report.low_landing_warning());
    for (const std::string& w : warnings) cli::warning(o.board + ": " + w);
    std::string text;
    if (!several) {
        const std::size_t most = cli::verbosity() == cli::Verbosity::verbose ? SIZE_MAX : kScreenfulOfPads;
        text = o.json ? report.json(o.board, !drill.empty(), warnings) : report.text(o.board, !drill.empty(), most);
    } else if (o.json) {
        std::string j = report.json(o.board, !drill.empty(), warnings);
        j.pop_back();  // its line break: the array's comma or end follows
        text = (total.boards == 0 ? "[\n" : ",\n") + j;
    } else {
        text = report.summary(o.board) + "\n";
    }
    if (several && to_file(o.output)) {
        run.held += text;
        run.inputs.insert(run.inputs.end(), {o.board, drill});
    } else {
        cli::Output out(several ? cli::OutputName{} : o.output, {o.board, drill});
        write_shown(out, o.output, text);
        out.commit();
    }
    total += counts_of(check);
    const bool failed = check.errors() > 0 || (o.strict && (!check.opens.empty() || !check.dangling.empty()));
    return failed ? cli::kFailed : cli::kSucceeded;
}

// The last line of several boards: their findings added up; with --json
// the end of the array. With -o FILE the whole report goes there now.
void print_totals(const CheckOptions& o, const CheckRun& run, const cli::BatchTotals& boards) {
    std::string s;
    if (o.json) {
        s = run.total.boards == 0 ? "[]\n" : "\n]\n";
    } else {
        s = "total: " + plural(boards.boards, "board", "boards");
        if (boards.failed != 0) s += " (" + std::to_string(boards.failed) + " not checked)";
        s += ": " + findings_text(run.total) + "\n";
    }
    cli::Output out(to_file(o.output) ? o.output : cli::OutputName{}, run.inputs);
    write_shown(out, o.output, run.held + s);
    out.commit();
}

}  // namespace

cli::Run add_check_command(CLI::App& cmd) {
    auto o = std::make_shared<CheckOptions>();
    auto checked = std::make_shared<CheckRun>();
    cli::Run run = cli::add_boards(cmd, {.one = [o, checked](const cli::BoardRun& b) {
                               CheckOptions one = *o;
                               one.board = b.board;
                               return run_check(one, b.several, *checked);
                           },
                           .totals = [o, checked](const cli::BatchTotals& t) { print_totals(*o, *checked, t); },
                           .one_board_options = {"--drill"}});
    cmd.add_flag("--json", o->json, "write the findings as JSON");
    cli::add_output_option(cmd, o->output, "the report file (of every board, with several)")->type_name("FILE");
    cli::add_drill_options(cmd, o->drill, "one-point runs on its holes are vias, joining the layers");
    cmd.add_flag("--strict", o->strict, "exit 1 also for an open net or a dangling end");
    return run;
}
