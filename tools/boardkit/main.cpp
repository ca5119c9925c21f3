// boardkit: boards of OrCAD/PCB v2.0x carried into today's tools. One
// subcommand a job; each lives in a file of its own beside this one.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>

#include "tools/boardkit/cli.h"

namespace {
constexpr char kVersion[] = "boardkit 1.0";
constexpr char kAbout[] = "Show, check and convert OrCAD/PCB v2.0x boards and their photoplot files.";
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{kAbout, "boardkit"};
    app.set_version_flag("--version", kVersion);
    app.require_subcommand(1);
    add_gerber_command(app);
    add_drill_command(app);
    add_json_command(app);
    add_svg_command(app);
    add_html_command(app);
    add_kicad_command(app);
    add_check_command(app);
    try {
        app.parse(argc, argv);
    } catch (const cli::Finished& e) {
        return e.status;
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        // A wrong command line in the same words as every other error.
        std::fprintf(stderr, "boardkit: error: %s\nRun with --help for more information.\n", e.what());
        return cli::kUsageError;
    } catch (const cli::Failure& e) {
        std::fprintf(stderr, "boardkit: error: %s\n", e.what());
        return cli::kFailed;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "boardkit: error: not enough memory\n");
        return cli::kFailed;
    }
    return cli::kSucceeded;
}
