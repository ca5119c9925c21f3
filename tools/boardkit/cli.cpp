#include "tools/boardkit/cli.h"

#include <cstdio>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "boardkit/photoplot/drill_file.h"
#include "tools/boardkit/batch.h"

namespace cli {

void fail(const std::string& message) { throw Failure(message); }

void finish(int status) { throw Finished{status}; }

void error(const std::string& message) {
    clear_progress();
    std::fprintf(stderr, "boardkit: error: %s\n", message.c_str());
}

void warning(const std::string& message) {
    clear_progress();
    std::fprintf(stderr, "boardkit: warning: %s\n", message.c_str());
}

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

std::vector<boardkit::DrillHole> read_drill_holes(const std::string& path) {
    std::unique_ptr<boardkit::PlotLineReader> in = boardkit::PlotLineReader::open(path.c_str());
    if (!in) fail("cannot open " + path);
    boardkit::DrillFileReader reader(*in);
    std::vector<boardkit::DrillHole> holes;
    for (boardkit::DrillHole h; reader.next(h);) holes.push_back(h);
    if (const boardkit::PlotMessage* m = reader.fault()) fail_at(path, *m);
    if (!reader.holes_on()) warning(path + ": no M72 in the drill file: it switches no hole on");
    return holes;
}

Output::Output(const std::string& path, const std::vector<std::string>& inputs) : path_(path) {
    if (path_.empty() || path_ == "-") {
        clear_progress();  // the screen may be standard output too
        // A copy of the descriptor, which commit() closes: several boards
        // of a run print one after another.
        const int fd = dup(STDOUT_FILENO);
        writer_ = std::make_unique<boardkit::ByteWriter>(fd < 0 ? STDOUT_FILENO : fd);
        return;
    }
    for (const std::string& in : inputs)
        if (boardkit::same_file(path_.c_str(), in.c_str())) fail("output " + path_ + " is the input " + in);
    writer_ = boardkit::ByteWriter::create(path_.c_str());
    if (!writer_) fail("cannot create " + path_);
}

void Output::commit() {
    if (!writer_->commit()) fail("cannot write " + (path_.empty() || path_ == "-" ? std::string("standard output") : path_));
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

}  // namespace cli
