// boardkit: boards of OrCAD/PCB v2.0x carried into today's tools. One
// subcommand a job; each lives in a file of its own beside this one.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>
#include <unistd.h>

#include "boardkit/format/exit_guard.h"
#include "boardkit/format/file_stream.h"
#include "boardkit/format/screen_text.h"
#include "tools/boardkit/cli.h"

namespace {
constexpr char kVersion[] = "boardkit 1.0";
constexpr char kAbout[] = "Show, check and convert OrCAD/PCB v2.0x boards and their photoplot files.";
// A message on standard error; a terminal is shown it without control bytes.
void error_line(const std::string& message) {
    std::fprintf(stderr, "boardkit: error: %s\n", boardkit::text_for(STDERR_FILENO, message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    boardkit::ready_process();
    boardkit::take_dash_as_standard_input();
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
    for (CLI::App* sub : app.get_subcommands({})) sub->set_version_flag("--version", kVersion);
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        // A wrong command line in the same words as every other error.
        error_line(e.what());
        std::fprintf(stderr, "Run with --help for more information.\n");
        return cli::kUsageError;
    } catch (const cli::Failure& e) {
        error_line(e.what());
        return cli::kFailed;
    } catch (const std::bad_alloc&) {
        error_line("not enough memory");
        return cli::kFailed;
    }
    return cli::status();
}
