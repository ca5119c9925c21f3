// boardkit json: the board model as JSON, for scripts and as the ground
// truth of the pictures (boardkit/export/board_json.h).
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "boardkit/export/board_json.h"
#include "tools/boardkit/cli.h"

using namespace boardkit;

namespace {

void run_json(const std::string& path, const std::string& output) {
    cli::Output out(output, {path});
    const BoardModel board = cli::load_board(path);
    write_board_json(board, out.writer());
    out.commit();
}

}  // namespace

void add_json_command(CLI::App& app) {
    CLI::App* json = app.add_subcommand("json", "Write the board as JSON (schema: docs/board.schema.json)");
    auto path = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    json->add_option("BOARD", *path, "OrCAD/PCB v2.0x board file")->required();
    json->add_option("-o,--output", *output, "JSON file to write (default: standard output)");
    json->callback([path, output] { run_json(*path, *output); });
}
