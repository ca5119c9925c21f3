// boardkit: boards of OrCAD/PCB v2.0x carried into today's tools. One
// subcommand a job; each lives in a file of its own beside this one.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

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

constexpr char kFooter[] = "Run \"boardkit SUBCOMMAND --help\" (or \"boardkit help SUBCOMMAND\") for its options.";
constexpr char kHelpWord[] = "help";
constexpr std::size_t kFarthestTypo = 2;  // edits that still make a mistyped word a subcommand's

// Edits (a letter put in, left out, changed, or two neighbours swapped)
// that make `a` into `b`.
std::size_t edits(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t k = 0; k <= b.size(); ++k) d[0][k] = k;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t k = 1; k <= b.size(); ++k) {
            d[i][k] = std::min({d[i - 1][k] + 1, d[i][k - 1] + 1, d[i - 1][k - 1] + (a[i - 1] == b[k - 1] ? 0 : 1)});
            if (i > 1 && k > 1 && a[i - 1] == b[k - 2] && a[i - 2] == b[k - 1])
                d[i][k] = std::min(d[i][k], d[i - 2][k - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The subcommand a mistyped word most likely meant: the one it starts, or
// the nearest within a couple of edits; "" when none is near.
std::string nearest_subcommand(const CLI::App& app, const std::string& word) {
    std::string best;
    std::size_t best_edits = kFarthestTypo + 1;
    for (const CLI::App* sub : app.get_subcommands({})) {
        const std::string& name = sub->get_name();
        const std::size_t n = name.rfind(word, 0) == 0 ? 1 : edits(word, name);
        if (n < best_edits && n < word.size()) {
            best = name;
            best_edits = n;
        }
    }
    return best;
}

bool is_subcommand(const CLI::App& app, const std::string& word) {
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == word) return true;
    return false;
}

// A first word that is no subcommand: a usage error that names the nearest.
int unknown_subcommand(const CLI::App& app, const std::string& word) {
    const std::string near = nearest_subcommand(app, word);
    std::fprintf(stderr, "boardkit: error: there is no subcommand %s%s\n", boardkit::text_for(STDERR_FILENO, word).c_str(),
                 near.empty() ? "" : ("; did you mean " + near + "?").c_str());
    std::fprintf(stderr, "Run \"boardkit help\" for the list of subcommands.\n");
    return cli::kUsageError;
}

// `boardkit help [SUBCOMMAND]`: the list of subcommands, or one's options.
int help(const CLI::App& app, int argc, char** argv) {
    if (argc < 3) {
        std::fputs(app.help().c_str(), stdout);
        return cli::kSucceeded;
    }
    if (!is_subcommand(app, argv[2])) return unknown_subcommand(app, argv[2]);
    std::fputs(app.get_subcommand(argv[2])->help(app.get_name()).c_str(), stdout);
    return cli::kSucceeded;
}

}  // namespace

int main(int argc, char** argv) {
    boardkit::ready_process();
    boardkit::take_dash_as_standard_input();
    CLI::App app{kAbout, "boardkit"};
    app.set_version_flag("-V,--version", kVersion);
    app.require_subcommand(1);
    add_gerber_command(app);
    add_drill_command(app);
    add_json_command(app);
    add_svg_command(app);
    add_html_command(app);
    add_kicad_command(app);
    add_check_command(app);
    add_fab_command(app);
    add_bom_command(app);
    for (CLI::App* sub : app.get_subcommands({})) sub->set_version_flag("-V,--version", kVersion);
    app.footer(kFooter);  // after the subcommands, which would take it over
    if (argc < 2) {  // no subcommand: what there is, as a wrong command line
        std::fputs(app.help().c_str(), stderr);
        return cli::kUsageError;
    }
    const std::string first = argv[1];
    if (first == kHelpWord) return help(app, argc, argv);
    if (first.empty() || (first[0] != '-' && !is_subcommand(app, first))) return unknown_subcommand(app, first);
    try {
        app.parse(argc, argv);
    } catch (const cli::Finished& e) {
        return e.status;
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
    return cli::kSucceeded;
}
