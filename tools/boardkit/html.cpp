// boardkit html: not built yet.
#include <CLI/CLI.hpp>

#include "tools/boardkit/cli.h"

void add_html_command(CLI::App& app) {
    app.add_subcommand("html", "(not built yet)")->callback([] { cli::fail("html is not built yet"); });
}
