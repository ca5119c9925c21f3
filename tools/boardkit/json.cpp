// boardkit json: not built yet.
#include <CLI/CLI.hpp>

#include "tools/boardkit/cli.h"

void add_json_command(CLI::App& app) {
    app.add_subcommand("json", "(not built yet)")->callback([] { cli::fail("json is not built yet"); });
}
