// boardkit json: the board model as JSON, for scripts and as the ground
// truth of the pictures (boardkit/export/board_json.h).
#include <CLI/CLI.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "boardkit/export/board_json.h"
#include "boardkit/format/screen_text.h"
#include "tools/boardkit/batch.h"
#include "tools/boardkit/cli.h"

using namespace boardkit;

namespace {

// The board's JSON as one text, held in a memory file: a terminal is shown
// it through the screen text, as every other text.
std::string json_text(const BoardModel& board, const std::vector<std::string>& warnings) {
    const int fd = ::memfd_create("board.json", MFD_CLOEXEC);
    if (fd < 0) cli::fail(std::string("cannot hold the JSON for the terminal: ") + std::strerror(errno));
    ByteWriter held(::dup(fd));
    write_board_json(board, warnings, held);
    std::string text;
    if (held.close() && ::lseek(fd, 0, SEEK_SET) == 0) {
        char chunk[1 << 16];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

void run_json(const std::string& path, const cli::OutputName& output) {
    cli::Output out(output, {path});
    std::vector<std::string> warnings;
    const BoardModel board = cli::read_board(path, [&](const Diagnostic& d) {
        cli::say_warning(d);
        warnings.push_back(d.text);
    });
    const bool terminal = (output.path.empty() || output.path == "-") && ::isatty(STDOUT_FILENO) == 1;
    if (terminal) out.write(screen_text(json_text(board, warnings)));
    else write_board_json(board, warnings, out.writer());
    out.commit();
}

}  // namespace

cli::Run add_json_command(CLI::App& json) {
    cli::Run run = cli::add_boards(json, {.extension = ".json",
                            .output_help = "JSON file to write (default: standard output)",
                            .one = [](const cli::BoardRun& b) {
                                run_json(b.board, {b.output, b.force});
                                return cli::kSucceeded;
                            }});
    return run;
}
