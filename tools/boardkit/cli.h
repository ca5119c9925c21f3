// What every subcommand of `boardkit` shares: its messages on standard
// error, its exit statuses, and how it writes its output file.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "boardkit/format/file_stream.h"
#include "boardkit/model/board_vias.h"

namespace CLI {
class App;
class Option;
class Validator;
}

namespace boardkit {
class ScratchFile;
}

namespace cli {

constexpr int kSucceeded = 0, kFailed = 1, kUsageError = 2;

// A failure that ends the subcommand: main prints "boardkit: error: <what>"
// and exits with status 1. Outputs not yet committed are left as they were.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const std::string& message);
// "boardkit: error: <message>" on standard error, for one of several
// errors that fail() ends with.
void error(const std::string& message);
// "boardkit: warning: <message>" on standard error.
void warning(const std::string& message);
// "FILE:LINE: message", the shape of a message about one line of an input.
std::string at_line(const std::string& file, long line, const std::string& message);

// The inputs a subcommand reads: standard input ("-") can be one of them
// only, as it can be read only once.
void read_once(const std::vector<std::string>& inputs);

// A subcommand's -o FILE and --force.
struct OutputName {
    std::string path;
    bool force = false;  // a write-protected output is replaced all the same
};
CLI::Option* add_output_option(CLI::App& cmd, OutputName& name, const std::string& what);
// -f,--force alone, for a command whose -o is added elsewhere.
void add_force_flag(CLI::App& cmd, bool& force);

// The output file of a subcommand. Everything goes to a new file beside
// `path` (the file a link names), which replaces it only at commit(), or
// into a file that is written in place only at commit() (see
// boardkit::OutputTarget); an output that is one of the run's inputs, or is
// write-protected without --force, is refused before anything is created.
// "-" or no path is standard output.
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

// The body of an output whose heading is known only when the whole input
// has been read (the apertures a plot selects, the tools a drill file
// uses). Its last kHeldBody bytes stay in memory, what came before them
// waits in a scratch file beside the output (so it fills only the disk the
// output will), in the temporary folder when the output is standard output
// or its folder takes no new file: a body of a few holes or flashes never
// touches a file, and a plot of any length takes the same memory. A body
// longer than kLongestBody fails the run: an endless input cannot fill the disk.
class ParkedBody {
public:
    static constexpr std::size_t kHeldBody = 3 << 19;  // 1.5 MiB: the holes of a 100,000-hole drill file
    static constexpr long long kLongestBody = 256LL << 20;  // 256 MiB: 20 million flashes
    // `output` is where the body goes in the end, `input` the file it comes from.
    ParkedBody(const OutputName& output, const std::string& input);
    ~ParkedBody();
    ParkedBody(const ParkedBody&) = delete;
    ParkedBody& operator=(const ParkedBody&) = delete;

    // Room for n bytes (a line, far less than kHeldBody) at the body's end;
    // wrote() tells where the bytes put there end.
    char* room(std::size_t n) {
        if (n > kHeldBody - held_) park();
        return bytes_.get() + held_;
    }
    void wrote(const char* end) { held_ = static_cast<std::size_t>(end - bytes_.get()); }
    void write(std::string_view s);
    // Writes the whole body to `out`.
    void copy_to(Output& out);

private:
    void park();  // the bytes held go to the scratch file
    std::string scratch_folder_, input_;
    std::unique_ptr<char[]> bytes_;
    std::size_t held_ = 0;
    long long parked_ = 0;
    std::unique_ptr<boardkit::ScratchFile> scratch_;
};

// The --tool N=SIZE options (drill tool N, first to last, is SIZE inches):
// each is checked as the command line is read, a wrong one a usage error;
// their sizes are taken once it has been.
CLI::Validator tool_size_check(unsigned first, unsigned last);
std::map<unsigned, double> given_tool_sizes(const std::vector<std::string>& options, unsigned first, unsigned last);

// The holes of the drill file at `drill` with their tools' sizes (from the
// pads of `board` under them, or the --tool options), the warnings said on
// standard error; fails on a file that cannot be read.
std::vector<boardkit::ViaHole> sized_drill_holes(const std::string& drill, const boardkit::BoardModel& board,
                                                 const std::vector<std::string>& tool_options);

// Each subcommand adds itself to the command with its options; its callback
// sets the run's exit status through set_status().
void set_status(int status);
int status();

}  // namespace cli

// The subcommands, one file each.
void add_gerber_command(CLI::App& app);
void add_drill_command(CLI::App& app);
void add_json_command(CLI::App& app);
void add_svg_command(CLI::App& app);
void add_html_command(CLI::App& app);
void add_kicad_command(CLI::App& app);
void add_check_command(CLI::App& app);
void add_fab_command(CLI::App& app);
