// boardkit drill: not built yet.
#include <CLI/CLI.hpp>

#include "tools/boardkit/cli.h"

void add_drill_command(CLI::App& app) {
    app.add_subcommand("drill", "(not built yet)")->callback([] { cli::fail("drill is not built yet"); });
}
