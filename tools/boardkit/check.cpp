// boardkit check: not built yet.
#include <CLI/CLI.hpp>

#include "tools/boardkit/cli.h"

void add_check_command(CLI::App& app) {
    app.add_subcommand("check", "(not built yet)")->callback([] { cli::fail("check is not built yet"); });
}
