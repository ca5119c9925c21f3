// Several boards a run, the same way for every subcommand that takes a
// board: `boardkit svg *.brd -o pictures` draws each board into
// pictures/<board name>.svg. A subcommand hands its BOARD and -o to
// add_boards() with the work of one board; the loop, the output names, the
// failures and the progress line are here.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cli {

// One board of the run and where its output goes.
struct BoardRun {
    std::string board;   // the board file
    std::string output;  // -o's file, DIR/<board name><extension>, or "" (standard output)
    bool several;        // one of several boards
    bool force;          // --force: a write-protected output is replaced all the same
};

// What the run came to, for a last line after several boards.
struct BatchTotals {
    std::size_t boards = 0, failed = 0;
};

struct BoardCommand {
    // Each board's output in the folder of several: ".svg", "/" for a folder
    // of files a board, "" for a subcommand that only prints.
    std::string extension{};
    // Help of -o,--output for one board ("" when the subcommand has no -o).
    std::string output_help{};
    // The work of one board, answering its status; cli::fail() ends only
    // that board (status 1). The worst board's status is the run's.
    std::function<int(const BoardRun&)> one{};
    // After several boards, with every board done (may be left empty).
    std::function<void(const BatchTotals&)> totals{};
    // Options that belong to one board (--drill): with several boards they
    // make a wrong command line.
    std::vector<std::string> one_board_options{};
};

// BOARD... (and -o,--output) for `cmd`; the run it answers takes each
// board in turn. With one board -o is the output file (or an existing
// folder, which then takes <board name><extension>); with several it names
// the folder, made when missing, and without it a subcommand that writes
// files refuses the run as a wrong command line. A board that fails is
// named and the others go on; the status is the worst board's (1 when any
// failed).
std::function<int()> add_boards(CLI::App& cmd, BoardCommand command);

// The work of one board for a subcommand whose options hold `board` and
// `output` (an OutputName): a copy of `options` given the run's board and
// output, handed to `run`.
template <class Options>
std::function<int(const BoardRun&)> each_board(std::shared_ptr<Options> options, void (*run)(const Options&)) {
    return [options, run](const BoardRun& b) {
        Options one = *options;
        one.board = b.board;
        one.output = {b.output, b.force};
        run(one);
        return 0;  // a failure ends the board by cli::fail()
    };
}

// `path` without its file's extension: "old/DEMO.BRD" is "old/DEMO"; a
// file name whose only dot is its first (".brd") keeps it.
std::string without_extension(const std::string& path);

// A board's name for its output: the file name without its folder and its
// extension ("old/DEMO.BRD" is "DEMO"), made a plain name of the folder
// (control bytes and a leading dot or dash as "_"; "board" for standard
// input).
std::string board_name(const std::string& path);

// Takes the progress line off the terminal before a message is printed.
void clear_progress();

}  // namespace cli
