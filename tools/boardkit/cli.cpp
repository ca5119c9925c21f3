/*
 * Carries out what the subcommands share: messages on standard error, reading the board and its
 * drill file, and writing the output. Errors, warnings and notes that are printed end in say(),
 * but warning() and note() first pass through the verbosity and the per-board holding kept in
 * file-level variables, so begin_board() and end_board() have to bracket each board of several.
 * Failures travel as exceptions thrown by fail(), which is why code after a failed check can rely
 * on its result. An Output checks its target when constructed and needs commit() to finish it.
 */
#include "tools/boardkit/cli.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <cstdio>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "boardkit/format/output_path.h"
#include "boardkit/format/screen_text.h"
#include "boardkit/photoplot/drill_file.h"
#include "tools/boardkit/batch.h"

namespace cli {

void fail(const std::string& message) { throw Failure(message); }

void say(const char* kind, const std::string& message) {
    clear_progress();
    // One message, one line: a line break from a file name forges none.
    std::string line = message;
    for (char& ch : line)
        if (ch == '\n' || ch == '\r') ch = '?';
    // Whether standard error is a terminal is asked once: a board may bring
    // thousands of warnings, each else a system call of its own.
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    // Only a terminal gets the screen text; a redirected standard error gets the bytes of the
    // message, with line breaks already replaced.
    std::fprintf(stderr, "%s%s: %s\n", kPrefix, kind, (terminal ? boardkit::screen_text(line) : line).c_str());
}

namespace {
Verbosity g_verbosity = Verbosity::normal;
bool g_holding = false;             // a board of several is running: its warnings are counted
std::size_t g_held_warnings = 0;    // its warnings
std::vector<std::string> g_notes;   // its notes
}  // namespace

void set_verbosity(Verbosity v) { g_verbosity = v; }
Verbosity verbosity() { return g_verbosity; }

void begin_board() {
    // Holding is for normal verbosity only: a quiet run drops warnings and notes before they could
    // be counted, and a verbose one prints each at once.
    g_holding = g_verbosity == Verbosity::normal;
    g_held_warnings = 0;
    g_notes.clear();
}

void end_board(const std::string& board) {
    if (!g_holding) return;
    // Cleared before the summary is said, so that warnings and notes coming after the board, such
    // as those of the run's totals, are printed directly again.
    g_holding = false;
    std::string line;
    // The final line starts with the board's name, so a note's own "<board>: " is cut off. For
    // A.BRD, the note "A.BRD: drill file A.drl" and three warnings come out as "warning: A.BRD:
    // drill file A.drl; 3 warnings; -v shows them".
    for (const std::string& n : g_notes)
        line += (line.empty() ? "" : "; ") + (n.rfind(board + ": ", 0) == 0 ? n.substr(board.size() + 2) : n);
    if (g_held_warnings > 0)
        line += (line.empty() ? "" : "; ") + std::to_string(g_held_warnings) +
                (g_held_warnings == 1 ? " warning" : " warnings") + "; -v shows them";
    // A board with neither notes nor warnings prints nothing; a single warning is enough to make
    // the whole line a warning.
    if (!line.empty()) say(g_held_warnings > 0 ? "warning" : "note", board + ": " + line);
}

// Neither quietened nor held back, so an error within a board of several appears before that
// board's summary line.
void error(const std::string& message) { say("error", message); }

void warning(const std::string& message) {
    if (g_verbosity == Verbosity::quiet) return;
    if (g_holding) {
        // Only the count survives; the text of a held warning is dropped, unlike that of a note.
        ++g_held_warnings;
        return;
    }
    say("warning", message);
}

void note(const std::string& message) {
    if (g_verbosity == Verbosity::quiet) return;
    if (g_holding) {
        g_notes.push_back(message);
        return;
    }
    say("note", message);
}

void say_warning(const boardkit::Diagnostic& d) { warning(d.message()); }

void fail(const boardkit::Diagnostic& error) { fail(error.message()); }

// The sink captures `this`, so the object must stay alive and in place for as long as the sink may
// be called. A diagnostic that already has a path keeps it.
boardkit::WarningSink HeldWarnings::sink() {
    return [this](const boardkit::Diagnostic& d) {
        held_.push_back(d);
        if (held_.back().path.empty()) held_.back().path = board_;
    };
}

void HeldWarnings::say() const {
    for (const boardkit::Diagnostic& d : held_) say_warning(d);
}

boardkit::BoardModel read_board(const std::string& path, const boardkit::WarningSink& warn) {
    boardkit::Expected<boardkit::BoardModel> board = boardkit::read_board_model(path.c_str(), warn);
    if (!board) fail(board.error());
    return std::move(*board);
}

boardkit::BoardModel load_board(const std::string& path) { return read_board(path, say_warning); }

namespace {
boardkit::BoardModel* g_run_board = nullptr;  // see run_board(): reachable to the end, never destroyed
}  // namespace

const boardkit::BoardModel& run_board(const std::string& path, const boardkit::WarningSink& warn) {
    delete g_run_board;  // the board before it in the run, done with
    // Reset before the read, which can throw: otherwise the pointer would still name the freed
    // board, and the next call would delete it twice. Freeing first also means that a reference
    // from an earlier call is dead once this one begins.
    g_run_board = nullptr;
    g_run_board = new boardkit::BoardModel(read_board(path, warn));
    return *g_run_board;
}

const boardkit::BoardModel& run_board(const std::string& path) { return run_board(path, say_warning); }

void read_once(const std::vector<std::string>& inputs) {
    // Empty entries, such as the name of a drill file that was not given, do not count: {"-", ""}
    // passes and {"-", "-"} fails.
    if (std::count(inputs.begin(), inputs.end(), "-") > 1) fail("standard input (-) can be only one of the inputs");
}

void add_force_flag(CLI::App& cmd, bool& force) {
    cmd.add_flag("-f,--force", force, "replace an output even when it is write-protected");
}

CLI::Option* add_output_option(CLI::App& cmd, OutputName& name, const std::string& what) {
    // Adds -f,--force as well, so a command using this must not call add_force_flag() too: CLI11
    // refuses a second option of the same name. `name` is bound by reference and has to outlive
    // the parsing.
    add_force_flag(cmd, name.force);
    return cmd.add_option("-o,--output", name.path, what + " (\"-\" or none: standard output)");
}

namespace {
bool is_standard_output(const std::string& path) { return path.empty() || path == "-"; }

}  // namespace

std::string scratch_folder(const OutputName& output) {
    return is_standard_output(output.path) ? std::string()
                                           : boardkit::folder_of(boardkit::resolve_output(output.path.c_str()).path);
}

void refuse_protected(const std::string& path, bool force) {
    // Asked whatever `force` says, since --force does not lift this refusal.
    if (const std::string refusal = boardkit::sticky_refusal(path); !refusal.empty()) fail(refusal);
    if (!force && boardkit::write_protected(path.c_str())) fail(path + " is write-protected (--force replaces it)");
}

Output::Output(const OutputName& name, const std::vector<std::string>& inputs) : path_(name.path) {
    if (is_standard_output(path_)) {
        clear_progress();  // the screen may be standard output too
        // A descriptor of its own, which commit() closes: several boards of
        // a run print one after another.
        writer_ = boardkit::ByteWriter::on_descriptor(STDOUT_FILENO);
        if (!writer_) fail("cannot write standard output");
        return;
    }
    // Compared as files rather than as spellings, and before create(), so that an input is not
    // opened for writing under another name.
    for (const std::string& in : inputs)
        if (!in.empty() && boardkit::same_file(path_.c_str(), in.c_str()))
            fail("output " + path_ + " is the input " + (in == "-" ? std::string("(standard input)") : in));
    refuse_protected(path_, name.force);
    // The checks above may leave an old errno behind, which would otherwise be reported as the
    // reason create() failed.
    errno = 0;
    writer_ = boardkit::ByteWriter::create(path_.c_str());
    if (!writer_) fail(boardkit::cannot_open_output(path_, errno));
}

void Output::commit() {
    if (writer_->commit()) return;
    const int error = writer_->write_error();
    // A broken pipe ends the run silently only on standard output; with a named output it is an
    // ordinary failure.
    if (error == EPIPE && is_standard_output(path_)) throw ReaderGone{};
    fail("cannot write " + (is_standard_output(path_) ? std::string("standard output") : path_) +
         (error != 0 ? ": " + std::string(std::strerror(error)) : std::string()));
}

CLI::Validator tool_size_check(unsigned first, unsigned last) {
    return CLI::Validator(
        [first, last](std::string& option) {
            // An empty string means accepted to CLI11, other text is the usage error. The parsed
            // size is discarded here and read again by given_tool_sizes().
            const boardkit::Expected<boardkit::ToolSize> size = boardkit::parse_tool_size(option, first, last);
            return size ? std::string() : size.error().message();
        },
        "");
}

std::map<unsigned, double> given_tool_sizes(const std::vector<std::string>& options, unsigned first, unsigned last) {
    std::map<unsigned, double> given;
    // For a tool given twice the later size wins. Options that do not parse are skipped without a
    // word, as tool_size_check() has already refused them on the command line.
    for (const std::string& o : options)
        if (const boardkit::Expected<boardkit::ToolSize> size = boardkit::parse_tool_size(o, first, last))
            given[size->tool] = size->inches;
    return given;
}

void add_drill_options(CLI::App& cmd, DrillOptions& drill, const std::string& holes) {
    CLI::Option* file = cmd.add_option("--drill", drill.file,
                                       "the board's '/L' NC drill file: " + holes +
                                           "; \"auto\": each board's own beside it (BOARD.drl or BOARD.DRL)")
                                ->type_name("FILE");
    cmd.add_option("--tool", drill.tools, "tool N is SIZE inches, for the holes on no pad")
            ->type_name("N=SIZE")
            ->check(tool_size_check(boardkit::kFirstTool, boardkit::kLastTool))
            ->needs(file);
}

namespace {
// The names a board's own drill file may have beside it, after the board's
// name without its extension.
constexpr const char* kDrillNames[] = {".drl", ".DRL"};
}  // namespace

std::string drill_file(const DrillOptions& drill, const std::string& board) {
    // Any value other than exactly "auto" is returned unchecked, including "" for no drill file; a
    // file of that name can still be given as "./auto".
    if (drill.file != kDrillBeside) return drill.file;
    const std::string stem = without_extension(board);
    std::string tried;
    for (const char* extension : kDrillNames) {
        const std::string path = stem + extension;
        struct stat st {};
        // A folder of that name is passed over. For old/DEMO.BRD the tries are old/DEMO.drl, then
        // old/DEMO.DRL; a board from standard input has nothing beside it, so no file is looked
        // up.
        if (board != "-" && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            note(board + ": drill file " + path);
            return path;
        }
        tried += (tried.empty() ? "" : " or ") + path;
    }
    warning(board + ": no drill file beside it (" + (board == "-" ? "standard input" : tried) + "): no vias");
    return "";
}

std::optional<boardkit::BoardHoles> read_drill(const std::string& path, const DrillOptions& drill,
                                               const boardkit::BoardModel& board, bool every_tool_sized) {
    if (path.empty()) return std::nullopt;
    boardkit::Expected<boardkit::DrillInput> in = boardkit::read_drill_input(
            path, board, given_tool_sizes(drill.tools, boardkit::kFirstTool, boardkit::kLastTool), say_warning);
    if (!in) fail(in.error());
    const std::string no_m72 = path + ": no M72 in the drill file: it switches no hole on";
    if (!in->holes_on && every_tool_sized) fail(no_m72);
    if (!in->holes_on) warning(no_m72);
    // When every tool needs a size, all the unsized ones are reported before the run fails: of
    // three, two are printed by error() and the last is thrown by fail(), so each is named once.
    for (std::size_t i = 0; i < in->unsized.size(); ++i) {
        const std::string unsized = in->unsized[i].message();
        if (!every_tool_sized) warning(unsized);
        else if (i + 1 < in->unsized.size()) error(unsized);
        else fail(unsized);
    }
    return std::move(in->holes);
}

bool to_terminal(const OutputName& output) {
    return (output.path.empty() || output.path == "-") && ::isatty(STDOUT_FILENO) == 1;
}

std::string written_text(const std::function<void(boardkit::ByteWriter&)>& write) {
    const int fd = ::memfd_create("written", MFD_CLOEXEC);
    if (fd < 0) fail(std::string("cannot hold the text for the terminal: ") + std::strerror(errno));
    // The writer gets a duplicate descriptor, so closing it leaves `fd` open for reading back.
    boardkit::ByteWriter held(::dup(fd));
    write(held);
    std::string text;
    // Closing comes first so that everything written has reached the memory file. The duplicate
    // shares its offset with `fd`, which therefore stands at the end and must be rewound.
    if (held.close() && ::lseek(fd, 0, SEEK_SET) == 0) {
        char chunk[1 << 16];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

}  // namespace cli
