// boardkit svg: not built yet.
#include <CLI/CLI.hpp>

#include "tools/boardkit/cli.h"

void add_svg_command(CLI::App& app) {
    app.add_subcommand("svg", "(not built yet)")->callback([] { cli::fail("svg is not built yet"); });
}
