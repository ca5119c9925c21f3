// boardkit gerber: not built yet.
#include <CLI/CLI.hpp>

#include "tools/boardkit/cli.h"

void add_gerber_command(CLI::App& app) {
    app.add_subcommand("gerber", "(not built yet)")->callback([] { cli::fail("gerber is not built yet"); });
}
