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

struct FabOptions {
    std::string board, dir, drill, zip, name;
    std::vector<std::string> tools;
    int mask_guard = kDefaultMaskGuard;
    bool x2 = false, force = false;
};

constexpr char kStandardInputBase[] = "board";  // the files' name for a board read from standard input

// The board file's name without its folder and extension.
std::string base_name(const std::string& path) {
    if (path == "-") return kStandardInputBase;
    std::string name = path.substr(path.rfind('/') + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

void run_fab(const FabOptions& o) {
    cli::read_once({o.board, o.drill});
    const BoardModel board = cli::load_board(o.board);
    std::string error;
    std::optional<SizedHoles> holes;
    if (!o.drill.empty()) {
        holes.emplace();
        if (!read_sized_holes(o.drill, board, cli::given_tool_sizes(o.tools, kFirstTool, kLastTool), *holes, error))
            cli::fail(error);
        if (!holes->holes_on) cli::fail(o.drill + ": no M72 in the drill file: it switches no hole on");
        for (const std::string& w : holes->warnings) cli::warning(w);
        for (std::size_t i = 0; i < holes->unsized.size(); ++i) {
            const auto [tool, line] = holes->unsized[i];
            const std::string message = cli::at_line(o.drill, line, "tool " + std::to_string(tool) +
                    " has no size: its holes lie on no pad of " + o.board + "; give it with --tool " +
                    std::to_string(tool) + "=SIZE");
            if (i + 1 < holes->unsized.size()) cli::error(message);
            else cli::fail(message);
        }
    }
    FabSetOptions set;
    set.dir = o.dir;
    set.base = o.name.empty() ? base_name(o.board) : o.name;
    set.mask_guard = o.mask_guard;
    set.x2_blocks = o.x2;
    set.force = o.force;
    set.holes = holes ? &holes->holes : nullptr;
    set.inputs = {o.board, o.drill, o.zip};
    std::vector<std::string> files, warnings;
    if (!o.zip.empty())
        for (const std::string& in : {o.board, o.drill})
            if (!in.empty() && (o.zip == in || same_file(o.zip.c_str(), in.c_str())))
                cli::fail("output " + o.zip + " is the input " + in);
    if (!o.zip.empty()) cli::refuse_protected(o.zip, o.force);
    if (!o.zip.empty())
        set.before_commit = [&o](const std::vector<std::string>& staged, std::string& zip_error) {
            // The archive is made from the set's files while they wait, and
            // is written by the output rules before any of them takes its name.
            std::string archive;
            if (!make_zip_archive(staged, archive, zip_error)) return false;
            cli::Output zip({o.zip, o.force}, {o.board, o.drill});
            zip.write(archive);
            zip.commit();
            return true;
        };
    if (!write_fab_set(board, set, files, warnings, error)) cli::fail(error);
    for (const std::string& w : warnings) cli::warning(o.board + ": " + w);
}

}  // namespace

cli::Run add_fab_command(CLI::App& cmd) {
    auto o = std::make_shared<FabOptions>();
    cli::Run run = cli::add_boards(cmd, {.extension = "/",
                           .output_help = "the folder of the set (made when missing)",
                           .one = [o](const cli::BoardRun& b) {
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
    CLI::Option* drill = cmd.add_option("--drill", o->drill, "the board's '/L' NC drill file: its holes on no pad are vias")
        ->type_name("DRILLFILE");
    cmd.add_option("--tool", o->tools, "tool N is SIZE inches (N=SIZE), for the holes on no pad")
        ->type_name("N=SIZE")
        ->check(cli::tool_size_check(kFirstTool, kLastTool))
        ->needs(drill);
    cmd.add_option("--mask-guard", o->mask_guard, "mils added to a pad's sizes for its solder mask opening (default 4)")
        ->type_name("MILS")
        ->check(CLI::Range(0, 1000));
    cmd.add_option("--zip", o->zip, "also pack the set into this zip archive")->type_name("FILE.zip");
    cmd.add_flag("--x2", o->x2, "X2 attributes as %TF/%TA blocks (default: as G04 #@! comments)");
    cmd.add_option("--name", o->name,
                    "the files' name before their extensions (default: the board file's; \"board\" for standard input)")
        ->type_name("BASE")
        ->check([](const std::string& s) {
            return s.empty() || s.find('/') != std::string::npos || s == "." || s == ".." ? "not a file name" : "";
        });
    return run;
}
