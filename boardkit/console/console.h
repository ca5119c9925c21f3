// The console frame every program follows: title and notice, argument count,
// overwrite question, argument checks, confirmation, opening the files with
// their messages, "Working...", the code report, the closes and the exit
// status. A program's main calls these steps in order with its own texts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boardkit/format/board_format.h"
#include "boardkit/format/dos_text.h"
#include "boardkit/format/file_stream.h"
#include "boardkit/console/printer.h"
#include "boardkit/format/text_format.h"
#include "boardkit/format/section_walk.h"

namespace boardkit {

inline constexpr char kNotice[] = "Boardkit (C) 2026 The Boardkit authors. MIT License.\n";

// The frame's standard texts.
inline constexpr char kInOpenFailed[] = "ERROR: Cannot open INFILE [%s]\n";
inline constexpr char kOutOpenFailed[] = "ERROR: Cannot open OUTFILE [%s]\n";
inline constexpr char kInCloseFailed[] = "Unable to close INFILE...\n";
inline constexpr char kOutCloseFailed[] = "Unable to close OUTFILE...\n";
inline constexpr char kSameFile[] = "ERROR: OUTFILE [%s] is the same file as [%s]\n";
inline constexpr char kErrorCode[] = "\nERROR CODE = %d";
inline constexpr char kDone[] = "\nDone.\n";

// The program's texts for the screen output failing and memory running out.
inline constexpr char kScreenFailed[] = "ERROR: Unable to write to standard output\n";
inline constexpr char kNoMemory[] = "ERROR: Not enough memory\n";

// Answers of ask_key.
inline constexpr int kKeyEsc = -1, kKeyOther = 0, kKeyNo = 1, kKeyYes = 2;

// Waits for one keystroke and answers -1 (Esc), 1 (N, n), 2 (Y, y) or 0.
// On a terminal the key is read raw, without echo or Enter. Without a
// terminal each call takes one byte of standard input; its end answers -1.
int ask_key();

// How many arguments (after the program name) a program takes.
struct ArgRule {
    int count;
    bool at_least;
};
constexpr ArgRule exactly(int n) { return {n, false}; }
constexpr ArgRule at_least(int n) { return {n, true}; }

// What the frame prints when a file fails to open ("%s" is the path as
// typed) and when it fails to close; nullptr: the close is not reported.
struct FileTexts {
    const char* open_failed;
    const char* close_failed;
};
inline constexpr FileTexts kInFile{kInOpenFailed, kInCloseFailed};
inline constexpr FileTexts kOutFile{kOutOpenFailed, kOutCloseFailed};

// A decimal argument read as atoi reads it (leading white space, a sign,
// digits, the rest ignored), saturated to -32768..32767. Empty when the
// argument holds no digits.
std::optional<int> number_argument(const char* arg);

// A net or module type name argument: up to its first blank, at most 8
// characters, blank-filled.
NameField name_argument(const char* arg);

#ifdef BOARDKIT_FUZZ
// In the fuzzing build a run that ends early throws this instead of leaving
// the process, so that one process can run a program many times over.
struct RunEnded {
    int status;
};
#endif

// How the processing step's code is shown: not at all, only when it is not
// 0, or always.
enum class CodeReport { none, nonzero, always };

// How a program ends, described once and read by the frame: the report of
// its processing step's code, its final text, and its walk's reaction to a
// bad board. A non-zero code always fails the run (status 1) and keeps the
// outputs from replacing anything.
struct Ending {
    CodeReport report = CodeReport::nonzero;
    const char* report_text = kErrorCode;
    const char* final_text = kDone;  // nullptr: none
    // A non-zero code suppresses the final text.
    bool final_only_when_done = false;
    // A non-zero code ends the run at once, with no closes and no final text.
    bool stops_at_error = false;
    WalkRules walk{};
};

class Console {
public:
    // Readies the process (standard descriptors, signals, memory), then
    // prints the title line, the notice line and an empty line, unless the
    // only argument asks for the usage (--help, -h) or the version.
    Console(const char* title, const Ending& ending);
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Wrong count: the usage lines and status 1. A lone --help or -h prints
    // the usage lines, --version the title and notice lines, with status 0.
    void require_args(int argc, char** argv, ArgRule rule, const char* usage);
    int arg_count() const { return static_cast<int>(args_.size()) - 1; }
    const char* arg(int i) const { return args_[static_cast<std::size_t>(i)]; }

    // When the output exists: asks before it may be replaced; anything but
    // Y or y cancels with status 0.
    void ask_overwrite(int out_arg);
    // A number argument that must lie in lo..hi (and hold digits); otherwise
    // prints `range_message` and ends with status 1.
    int ranged_argument(int argi, int lo, int hi, const char* range_message);
    // Prints the description, asks "Proceed?"; Esc, N or n cancel.
    void confirm(std::string_view description);

    // Opening, in the program's order: a file of board records (a board or
    // a route file), or a text file. A failure prints the file's message,
    // closes what is open and ends with status 1. An output is refused when
    // it is the same file as any input of the run, or as standard output
    // (unless that is a terminal or another character device).
    ByteReader& open_records(int argi, FileTexts texts = kInFile);
    ByteWriter& create_records(int argi, FileTexts texts = kOutFile);
    DosTextReader& open_text(int argi, FileTexts texts = kInFile);
    DosTextWriter& create_text(int argi, FileTexts texts = kOutFile);
    // An input that is opened after the output (a route file): the output
    // must not be that file either.
    void input_opened_later(int argi);

    void working();

    // A walk run whole, its error, if it met one, shown by the walk's rules;
    // answers the walk's result.
    int walk(SectionWalk& walk);
    int walk(SectionWalk&& walk) { return this->walk(walk); }
    // Shows the message of the error a walk stopped at, if any.
    void show_error(const SectionWalk& walk);

    // Closes one file now (a netlist read whole), with its close message.
    void close(File& file);
    // The end of a run with the processing step's code, by the program's
    // Ending: the code report, the closes in opening order with their
    // messages, the final text; answers the exit status. Outputs replace
    // their files only when the code is 0 and everything was read, written
    // and shown; the status is then 0, else 1.
    [[noreturn]] void finish(int code);
    // Ends the run at once: outputs are thrown away, inputs closed silently,
    // the screen flushed.
    [[noreturn]] void end(int status);

private:
    struct OpenFile {
        std::unique_ptr<File> file;
        const char* close_failed;
        bool is_output;
    };
    template <class T>
    T& opened(std::unique_ptr<T> file, int argi, FileTexts texts, bool is_output);
    void refuse_same_file(int out_arg);
    const char* close_one(OpenFile& f, bool keep);
    [[noreturn]] void exit_run(int status);

    const char* title_;
    const Ending& ending_;
    std::vector<const char*> args_;
    std::vector<int> input_args_;
    std::vector<OpenFile> files_;
    bool data_lost_ = false;
};

// A run that met a line longer than kMaxLine prints so and answers
// kLineTooLongResult; otherwise answers 0.
int line_too_long(const DosTextReader& in);

}  // namespace boardkit
