// boardkit kicad: not built yet.
#include <CLI/CLI.hpp>

#include "tools/boardkit/cli.h"

void add_kicad_command(CLI::App& app) {
    app.add_subcommand("kicad", "(not built yet)")->callback([] { cli::fail("kicad is not built yet"); });
}
