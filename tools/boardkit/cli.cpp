#include "tools/boardkit/cli.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <cstdio>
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
    std::fprintf(stderr, "%s%s: %s\n", kPrefix, kind, boardkit::text_for(STDERR_FILENO, message).c_str());
}

void error(const std::string& message) { say("error", message); }

void warning(const std::string& message) { say("warning", message); }

void fail_at(const std::string& path, const boardkit::PlotMessage& message) {
    fail(message.line == 0 ? path + ": " + message.text : at_line(path, message.line, message.text));
}

boardkit::BoardModel read_board(const std::string& path) {
    boardkit::BoardModel board;
    std::string error;
    if (!boardkit::read_board_model(path.c_str(), board, error)) fail(path + ": " + error);
    return board;
}

boardkit::BoardModel load_board(const std::string& path) {
    boardkit::BoardModel board = read_board(path);
    for (const std::string& w : board.warnings) warning(path + ": " + w);
    return board;
}

void read_once(const std::vector<std::string>& inputs) {
    if (std::count(inputs.begin(), inputs.end(), "-") > 1) fail("standard input (-) can be only one of the inputs");
}

void add_force_flag(CLI::App& cmd, bool& force) {
    cmd.add_flag("-f,--force", force, "replace an output even when it is write-protected");
}

CLI::Option* add_output_option(CLI::App& cmd, OutputName& name, const std::string& what) {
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
    for (const std::string& in : inputs)
        if (!in.empty() && boardkit::same_file(path_.c_str(), in.c_str()))
            fail("output " + path_ + " is the input " + (in == "-" ? std::string("(standard input)") : in));
    refuse_protected(path_, name.force);
    errno = 0;
    writer_ = boardkit::ByteWriter::create(path_.c_str());
    if (!writer_) fail(boardkit::cannot_open_output(path_, errno));
}

void Output::commit() {
    if (writer_->commit()) return;
    const int error = writer_->write_error();
    fail("cannot write " + (is_standard_output(path_) ? std::string("standard output") : path_) +
         (error != 0 ? ": " + std::string(std::strerror(error)) : std::string()));
}

CLI::Validator tool_size_check(unsigned first, unsigned last) {
    return CLI::Validator(
        [first, last](std::string& option) {
            unsigned tool = 0;
            double inches = 0;
            std::string error;
            boardkit::parse_tool_size(option, first, last, tool, inches, error);
            return error;
        },
        "");
}

std::map<unsigned, double> given_tool_sizes(const std::vector<std::string>& options, unsigned first, unsigned last) {
    std::map<unsigned, double> given;
    for (const std::string& o : options) {
        unsigned tool = 0;
        double inches = 0;
        std::string error;
        if (boardkit::parse_tool_size(o, first, last, tool, inches, error)) given[tool] = inches;
    }
    return given;
}

std::vector<boardkit::ViaHole> sized_drill_holes(const std::string& drill, const boardkit::BoardModel& board,
                                                 const std::vector<std::string>& tool_options) {
    boardkit::SizedHoles sized;
    std::string error;
    if (!boardkit::read_sized_holes(drill, board, given_tool_sizes(tool_options, boardkit::kFirstTool, boardkit::kLastTool),
                                    sized, error))
        fail(error);
    if (!sized.holes_on) warning(drill + ": no M72 in the drill file: it switches no hole on");
    for (const std::string& w : sized.warnings) warning(w);
    for (const auto& [tool, line] : sized.unsized)
        warning(drill + ": tool " + std::to_string(tool) +
                " has no size (its holes lie on no pad of the board): they make no vias; give it with --tool " +
                std::to_string(tool) + "=SIZE");
    return std::move(sized.holes);
}

}  // namespace cli
