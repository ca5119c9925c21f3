// What every subcommand of `boardkit` shares: its messages on standard
// error, its exit statuses, and how it writes its output file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "boardkit/format/failure.h"
#include "boardkit/format/file_stream.h"
#include "boardkit/model/board_vias.h"
#include "boardkit/model/board_model.h"
#include "boardkit/photoplot/drill_file.h"

namespace CLI {
class App;
class Option;
class Validator;
}

namespace cli {

constexpr int kSucceeded = 0, kFailed = 1, kUsageError = 2;
constexpr char kPrefix[] = "boardkit: ";  // before every line the command writes on standard error
// The reader of standard output went away (EPIPE): the run ends at once,
// without a word, with the status of a process SIGPIPE stopped, as shell
// tools end in a pipeline into `head`.
constexpr int kReaderGone = 128 + 13;
struct ReaderGone {};

// What a subcommand does once its command line has been read: its work,
// answering the exit status.
using Run = std::function<int()>;

// A failure that ends the subcommand: main prints "boardkit: error: <what>"
// and exits with status 1. Outputs not yet committed are left as they were.
using boardkit::Failure;
[[noreturn]] void fail(const std::string& message);
// "boardkit: <kind>: <message>" on standard error, a terminal shown it
// without control bytes: every message of the command goes through here.
void say(const char* kind, const std::string& message);
// "boardkit: error: <message>", for one of several errors that fail() ends
// with.
void error(const std::string& message);
// "boardkit: warning: <message>".
void warning(const std::string& message);
// "boardkit: note: <message>": what the run chose by itself.
void note(const std::string& message);

// How much the run says: -q (errors only), or -v (with several boards,
// every board's warnings; check: every pad of a finding).
enum class Verbosity { quiet, normal, verbose };
void set_verbosity(Verbosity v);
Verbosity verbosity();
// From begin_board() to end_board(), the warnings and notes of one board
// of several are held back, and end_board() says them in one line
// ("B116.BRD: 13 warnings; -v shows them"); a verbose run says each.
void begin_board();
void end_board(const std::string& board);
using boardkit::at_line;

// A library call's warnings said as the command's warnings.
void say_warning(const boardkit::Diagnostic& d);
// A library call's error as the failure of the run.
[[noreturn]] void fail(const boardkit::Diagnostic& error);
// The warnings of a writer, which knows the board only as a model: each is
// about `board`, and all are said once the output is in place (a run that
// fails says only why).
class HeldWarnings {
public:
    explicit HeldWarnings(std::string board) : board_(std::move(board)) {}
    boardkit::WarningSink sink();
    void say() const;

private:
    std::string board_;
    std::vector<boardkit::Diagnostic> held_;
};
// The board at `path`, its warnings said to `warn`; a board that cannot be
// read fails the run.
boardkit::BoardModel read_board(const std::string& path, const boardkit::WarningSink& warn);
// The same, its warnings shown.
boardkit::BoardModel load_board(const std::string& path);
// The board a subcommand's run works on, read as read_board() reads it and
// held by the command until the next board of the run is read: the last
// one is never freed, since the system takes back its memory at the exit
// at once, where freeing it block by block just before costs a run of the
// largest board some 0.3 ms. Bound to a reference (a copy would be freed).
const boardkit::BoardModel& run_board(const std::string& path, const boardkit::WarningSink& warn);
const boardkit::BoardModel& run_board(const std::string& path);  // its warnings shown
// The inputs a subcommand reads: standard input ("-") can be one of them
// only, as it can be read only once.
void read_once(const std::vector<std::string>& inputs);

// A subcommand's -o FILE and --force.
struct OutputName {
    std::string path;
    bool force = false;  // a write-protected output is replaced all the same
};
CLI::Option* add_output_option(CLI::App& cmd, OutputName& name, const std::string& what);
// Where the parked body of an output waits (boardkit::ParkedBody): beside
// the output, or "" (the temporary folder) for standard output.
std::string scratch_folder(const OutputName& output);
// -f,--force alone, for a command whose -o is added elsewhere.
void add_force_flag(CLI::App& cmd, bool& force);

// The output file of a subcommand. Everything goes to a new file beside
// `path` (the file a link names), which replaces it only at commit(), or
// into a file that is written in place only at commit() (see
// boardkit::OutputTarget); an output that is one of the run's inputs, or is
// write-protected without --force, is refused before anything is created.
// "-" or no path is standard output.
// Refuses an output that --force cannot replace (another user's file in a
// sticky folder that may not be written) or, without --force, one that is
// write-protected.
void refuse_protected(const std::string& path, bool force);

// Standard output is the output and a terminal: what is written there is
// shown through the screen text (boardkit/format/screen_text.h).
bool to_terminal(const OutputName& output);
// What `write` writes, as one text, held in a memory file until it is
// whole: for a terminal, which is shown it through the screen text.
std::string written_text(const std::function<void(boardkit::ByteWriter&)>& write);

class Output {
public:
    Output(const OutputName& name, const std::vector<std::string>& inputs);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    boardkit::ByteWriter& writer() { return *writer_; }
    void write(std::string_view s) { writer_->write(s.data(), s.size()); }
    // Puts the file in place; fails the run when anything could not be written.
    void commit();

private:
    std::string path_;
    std::unique_ptr<boardkit::ByteWriter> writer_;
};

// The --tool N=SIZE options (drill tool N, first to last, is SIZE inches):
// each is checked as the command line is read, a wrong one a usage error;
// their sizes are taken once it has been.
CLI::Validator tool_size_check(unsigned first, unsigned last);
std::map<unsigned, double> given_tool_sizes(const std::vector<std::string>& options, unsigned first, unsigned last);

// The board's '/L' NC drill file of a subcommand that takes one.
constexpr char kDrillBeside[] = "auto";  // --drill auto: each board's own, beside it
struct DrillOptions {
    std::string file;                // --drill: "" none, kDrillBeside, or the file
    std::vector<std::string> tools;  // --tool N=SIZE
};
// --drill FILE and --tool N=SIZE on `cmd`; `holes` says what the holes of
// the file do.
void add_drill_options(CLI::App& cmd, DrillOptions& drill, const std::string& holes);
// The drill file of the board at `board`: --drill's, or with --drill auto
// the first of BOARD.drl and BOARD.DRL beside the board that exists, said
// in a note (without one a warning, and ""); "" without --drill.
std::string drill_file(const DrillOptions& drill, const std::string& board);
// The holes of the drill file at `path` for `board` (no value for ""), the
// tools sized by the pads under their holes or by --tool, its warnings
// said. A file that cannot be read fails the run; so do, with
// `every_tool_sized` (a fabrication set drills every hole), a tool without
// a size and a file that switches no hole on.
std::optional<boardkit::BoardHoles> read_drill(const std::string& path, const DrillOptions& drill,
                                               const boardkit::BoardModel& board, bool every_tool_sized);

}  // namespace cli

