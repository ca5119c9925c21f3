// boardkit fab: the whole fabrication set of a board, as a board house takes
// it, written into a folder and, with --zip, packed into one archive.
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/photoplot/drill_file.h"
#include "boardkit/export/fab_set.h"
#include "boardkit/zip/zip_archive.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"

using namespace boardkit;

namespace {

// Carries one board run from the command line to a folder of fabrication files. The parser fills a
// shared FabOptions; for each board a copy gets that board's name, folder and force flag and goes
// to run_fab. That reads the board and its holes, restates the options as a FabSetOptions and
// hands it to write_fab_set. A requested archive is built in a callback of that call, so the
// folder and the archive succeed or fail together as far as the callback's error reaches.
struct FabOptions {
    std::string board, dir, zip, name;
    cli::DrillOptions drill;
    int mask_guard = kDefaultMaskGuard;
    bool x2 = false, force = false;
    int outline_margin = -1;
    bool no_vias = false, via_openings = false;
    double thickness = 1.6;
};

// Name clashes with the archive are settled before write_fab_set starts, so a refused --zip costs
// no written files. A failure leaves through cli::fail, which does not return.
void run_fab(const FabOptions& o) {
    const std::string drill = cli::drill_file(o.drill, o.board);
    cli::read_once({o.board, drill});
    const BoardModel& board = cli::run_board(o.board);
    const std::optional<BoardHoles> holes = cli::read_drill(drill, o.drill, board, true);
    FabSetOptions set;
    set.dir = o.dir;
    set.base = o.name.empty() ? cli::board_name(o.board) : o.name;
    set.mask_guard = o.mask_guard;
    set.x2_blocks = o.x2;
    set.force = o.force;
    // A pointer into the local optional, null when there are no holes; `holes` has to outlive the
    // write_fab_set call below.
    set.holes = holes ? &*holes : nullptr;
    set.source = o.board;
    set.outline_margin = o.outline_margin;
    set.no_vias = o.no_vias;
    set.via_openings = o.via_openings;
    set.thickness_mm = o.thickness;
    set.created = fab_creation_time();
    set.inputs = {o.board, drill, o.zip};
    // An archive must not replace what it is made from. Equal names are caught first, then
    // same_file catches one file reached by two paths; an empty drill name is skipped.
    if (!o.zip.empty())
        for (const std::string& in : {o.board, drill})
            if (!in.empty() && (o.zip == in || same_file(o.zip.c_str(), in.c_str())))
                cli::fail("output " + o.zip + " is the input " + in);
    if (!o.zip.empty()) cli::refuse_protected(o.zip, o.force);
    // The callback holds `o` and `drill` by reference, which is sound because `set` is used only
    // within this function.
    if (!o.zip.empty())
        set.before_commit = [&o, &drill](const std::vector<std::string>& staged) -> Expected<void> {
            // The archive is made from the set's files while they wait, and
            // is written by the output rules before any of them takes its name.
            const Expected<std::string> archive = make_zip_archive(staged);
            // Handed back as a value, so that write_fab_set learns of it and can answer with an
            // error, which the caller below turns into cli::fail.
            if (!archive) return Unexpected{archive.error()};
            cli::Output zip({o.zip, o.force}, {o.board, drill});
            zip.write(*archive);
            zip.commit();
            return {};
        };
    // The warnings are gathered during the write and said after it; a failed write leaves before
    // say() is reached.
    cli::HeldWarnings warnings(o.board);
    if (const auto files = write_fab_set(board, set, warnings.sink()); !files) cli::fail(files.error());
    warnings.say();
}

}  // namespace

// The options are bound to fields of the shared `o`, and the callback copies it only when a board
// is run, so options added after add_boards still reach it.
cli::Run add_fab_command(CLI::App& cmd) {
    auto o = std::make_shared<FabOptions>();
    cli::Run run = cli::add_boards(cmd, {.extension = "/",
                           .output_help = "the folder of the set (made when missing)",
                           .one = [o](const cli::BoardRun& b) {
                               // A set is several files, so standard output cannot take it. The
                               // parser's own error type makes main report a wrong command line.
                               if (b.output.empty() || b.output == "-")
                                   throw CLI::ValidationError("--output", "the set needs a folder: name it with -o DIR");
                               FabOptions one = *o;
                               one.board = b.board;
                               one.dir = b.output;
                               one.force = b.force;
                               run_fab(one);
                               return cli::kSucceeded;
                           },
                           .one_board_options = {"--drill", "--zip"}});
    cli::add_drill_options(cmd, o->drill, "its holes where no drilled pad stands are via holes");
    cmd.add_option("--mask-guard", o->mask_guard, "mils added to a pad's sizes for its solder mask opening (default 4)")
        ->type_name("MILS")
        ->check(CLI::Range(0, 1000).description(""));
    // What the board house is to make of the board.
    cmd.add_option("--outline-margin", o->outline_margin,
                   "a board with no closed outline is cut along its copper's extent plus MILS")
        ->type_name("MILS")
        ->check(CLI::Range(0, 10000).description(""));
    // get_option throws for an unknown name, so add_drill_options has to come first.
    cmd.add_flag("--no-vias", o->no_vias, "the one-point runs are copper dots, not vias: no --drill is needed")
        ->excludes(cmd.get_option("--drill"));
    cmd.add_flag("--via-openings", o->via_openings, "open the solder masks over the vias (default: the masks cover them)");
    cmd.add_option("--thickness", o->thickness, "the finished board's thickness for the job file (default 1.6)")
        ->type_name("MM")
        ->check(CLI::Range(0.1, 10.0).description(""));
    cmd.add_option("--zip", o->zip, "also pack the set into this zip archive")->type_name("FILE.zip");
    cmd.add_flag("--x2", o->x2, "X2 attributes as %TF/%TA blocks (default: as G04 #@! comments)");
    cmd.add_option("--name", o->name,
                    "the files' name before their extensions (default: the board file's; \"board\" for standard input)")
        ->type_name("BASE")
        ->check([](const std::string& s) {
            // An empty answer accepts the name. \"rev/b\" and \"..\" are refused because the name
            // is a base for files in the set's folder; an empty one is refused because run_fab
            // takes it as not given.
            return s.empty() || s.find('/') != std::string::npos || s == "." || s == ".." ? "not a file name" : "";
        });
    return run;
}
