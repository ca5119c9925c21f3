// boardkit: boards of OrCAD/PCB v2.0x carried into today's tools. One
// subcommand a job; each lives in a file of its own beside this one and is
// registered in the table below.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "boardkit/format/exit_guard.h"
#include "boardkit/format/file_stream.h"
#include "boardkit/format/screen_text.h"
#include "tools/boardkit/cli.h"

// Each subcommand's file registers its options on the subcommand and
// answers what it runs once the command line is read.
cli::Run add_gerber_command(CLI::App& cmd);
cli::Run add_drill_command(CLI::App& cmd);
cli::Run add_json_command(CLI::App& cmd);
cli::Run add_svg_command(CLI::App& cmd);
cli::Run add_html_command(CLI::App& cmd);
cli::Run add_kicad_command(CLI::App& cmd);
cli::Run add_check_command(CLI::App& cmd);
cli::Run add_fab_command(CLI::App& cmd);

namespace {
constexpr char kVersion[] = "boardkit 1.0";
constexpr char kAbout[] = "Show, check and convert OrCAD/PCB v2.0x boards and their photoplot files.";

struct Subcommand {
    const char* name;
    const char* about;
    cli::Run (*add)(CLI::App& cmd);
};

// The subcommands, in the order help lists them.
constexpr Subcommand kSubcommands[] = {
        {"gerber", "Fold an aperture list and an RS-274-D plot into one RS-274-X file.", add_gerber_command},
        {"drill", "Turn OrCAD/PCB's '/L' NC drill file into an Excellon drill file with tool sizes.", add_drill_command},
        {"json", "Write the board as JSON (schema: docs/board.schema.json).", add_json_command},
        {"svg", "Draw a board as an SVG picture.", add_svg_command},
        {"html", "Show a board in a web page of its own.", add_html_command},
        {"kicad", "Write a board as a KiCad 6 board file (.kicad_pcb).", add_kicad_command},
        {"check", "Check the board's copper: shorts, track nets, opens, dangling ends.", add_check_command},
        {"fab", "Write a board's fabrication set: Gerbers, Excellon drill, IPC-D-356A netlist, job file.",
         add_fab_command},
};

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
    cli::error("there is no subcommand " + word + (near.empty() ? "" : "; did you mean " + near + "?"));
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
    std::vector<cli::Run> runs;
    for (const Subcommand& s : kSubcommands) {
        CLI::App* sub = app.add_subcommand(s.name, s.about);
        runs.push_back(s.add(*sub));
        sub->set_version_flag("-V,--version", kVersion);
    }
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
        for (std::size_t i = 0; i < std::size(kSubcommands); ++i)
            if (app.got_subcommand(kSubcommands[i].name)) return runs[i]();
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        // A wrong command line in the same words as every other error.
        cli::error(e.what());
        std::fprintf(stderr, "Run with --help for more information.\n");
        return cli::kUsageError;
    } catch (const cli::Failure& e) {
        cli::error(e.what());
        return cli::kFailed;
    } catch (const std::bad_alloc&) {
        cli::error("not enough memory");
        return cli::kFailed;
    }
    return cli::kSucceeded;
}
