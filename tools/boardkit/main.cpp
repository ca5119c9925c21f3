// boardkit: boards of OrCAD/PCB v2.0x carried into today's tools. One
// subcommand a job; each lives in a file of its own beside this one and is
// registered in the table below.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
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
cli::Run add_bom_command(CLI::App& cmd);

namespace {
constexpr char kVersion[] = "boardkit 1.0";
constexpr char kAbout[] = "Show, check and convert OrCAD/PCB v2.0x boards and their photoplot files.";

struct Subcommand {
    const char* name;
    const char* about;
    const char* example;  // the help's "start here"
    cli::Run (*add)(CLI::App& cmd);
};

// The subcommands, in the order help lists them.
constexpr Subcommand kSubcommands[] = {
        {"gerber", "Fold an aperture list and an RS-274-D plot into one RS-274-X file.",
         "boardkit gerber demo_top.pho --apertures demo.apr -o demo_top.gbr", add_gerber_command},
        {"drill", "Turn OrCAD/PCB's '/L' NC drill file into an Excellon drill file with tool sizes.",
         "boardkit drill demo.drl --board demo.brd -o demo.xln", add_drill_command},
        {"json", "Write the board as JSON (schema: docs/board.schema.json).", "boardkit json demo.brd -o demo.json",
         add_json_command},
        {"svg", "Draw a board as an SVG picture.", "boardkit svg demo.brd -o demo.svg", add_svg_command},
        {"html", "Show a board in a web page of its own.", "boardkit html demo.brd --check -o demo.html",
         add_html_command},
        {"kicad", "Write a board as a KiCad 6 board file (.kicad_pcb).",
         "boardkit kicad demo.brd --drill demo.drl -o demo.kicad_pcb", add_kicad_command},
        {"check", "Check the board's copper: shorts, track nets, opens, dangling ends.",
         "boardkit check demo.brd --drill demo.drl", add_check_command},
        {"fab", "Write a board's fabrication set: Gerbers, Excellon drill, IPC-D-356A netlist, job file, assembly files.",
         "boardkit fab demo.brd --drill demo.drl -o demo-fab", add_fab_command},
        {"bom", "Write a board's parts list: its modules by value and module file name.",
         "boardkit bom demo.brd -o demo-bom.csv", add_bom_command},
};

// The programs beside the command, for `boardkit help`.
constexpr char kPrograms[] = R"(The nineteen programs (each PROGRAM --help tells its command line):
  ORVA      a report of every record of a board
  ZEMTA     a board's track points into a route file
  ULMAS     a route file's records appended to a board
  KALIDOTH  two boards merged into one
  FENTO     a net cleared
  JENDUR    one track width changed to another
  DRAMEK    a layer's track points turned into a zone
  WILSOF    a layer's zone points turned back into tracks
  MIRTOK    layers 1 and 2 swapped
  NUSKAVE   up to 16 layers folded onto two
  QUELTA    pads of one size given another
  WOMBIL    pads of one drill given another
  HAXOLI    the text size of a module name set
  LIRAXO    a module name cleared
  SOVIK     references and values from a netlist, by timestamp
  TORVEL    timestamps from a netlist, by reference
  TOLUV     mask apertures added to an aperture list
  YUNDRA    a solder-mask plot moved to apertures D110 and up
  BELOTIM   an NC drill file as a Gerber plot of drill flashes
)";

// Help as people read it: an option's form (--drill FILE, --layers
// FROM:TO), not the parser's types and constraints.
class PlainHelp : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* opt) const override {
        if (opt->get_positional() || opt->get_type_size() == 0 || opt->get_type_name().empty()) return "";
        return " " + opt->get_type_name();
    }
};

constexpr char kFooter[] =
        "Start here: boardkit html demo.brd -o demo.html (a page of the board), then boardkit check demo.brd.\n"
        "A folder stands for the boards in it: boardkit html boards/ -o pages.\n"
        "Run \"boardkit SUBCOMMAND --help\" (or \"boardkit help SUBCOMMAND\") for its options.\n\n";
constexpr char kHelpWord[] = "help", kVersionWord[] = "version";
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

// Help or the version on standard output, which may fail as any output
// may: a message and status 1 (a reader gone: status 141, no message).
int print(const std::string& text) {
    try {
        cli::Output out({}, {});
        out.write(text);
        out.commit();
    } catch (const cli::ReaderGone&) {
        return cli::kReaderGone;
    } catch (const cli::Failure& e) {
        cli::error(e.what());
        return cli::kFailed;
    }
    return cli::kSucceeded;
}

// `boardkit help [SUBCOMMAND]`: the list of subcommands, or one's options.
int help(const CLI::App& app, int argc, char** argv) {
    if (argc < 3) return print(app.help());
    if (!is_subcommand(app, argv[2])) return unknown_subcommand(app, argv[2]);
    return print(app.get_subcommand(argv[2])->help(app.get_name()));
}

// -q,--quiet and -v,--verbose, before the subcommand or after it.
void add_verbosity_flags(CLI::App& app, bool& quiet, bool& verbose) {
    CLI::Option* q = app.add_flag("-q,--quiet", quiet, "no warnings or notes; errors only");
    app.add_flag("-v,--verbose", verbose, "every warning of every board; check: every pad of a finding")->excludes(q);
}

// Whether a run sets up a subcommand's options: setting up all of them
// costs more than the rest of starting the command, so a run that names a
// subcommand sets up that one; help, a mistyped word and the bare command
// list them all.
bool wanted(const Subcommand& s, int argc, char** argv) {
    if (argc < 2) return true;
    const std::string_view first = argv[1];
    for (const Subcommand& named : kSubcommands)
        if (first == named.name) return first == s.name;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    boardkit::ready_process();
    boardkit::write_out_behind();
    boardkit::take_dash_as_standard_input();
    // The version alone is printed at once, as the parser would print it,
    // without setting the parser up.
    if (argc == 2 && (argv[1] == std::string_view("-V") || argv[1] == std::string_view("--version") ||
                      argv[1] == std::string_view(kVersionWord)))
        return print(std::string(kVersion) + "\n");
    CLI::App app{kAbout, "boardkit"};
    app.formatter(std::make_shared<PlainHelp>());
    app.set_version_flag("-V,--version", kVersion);
    app.require_subcommand(1);
    bool quiet = false, verbose = false;
    add_verbosity_flags(app, quiet, verbose);
    std::vector<std::pair<const CLI::App*, cli::Run>> runs;  // the subcommands set up and what each runs
    for (const Subcommand& s : kSubcommands) {
        if (!wanted(s, argc, argv)) continue;
        CLI::App* sub = app.add_subcommand(s.name, s.about);
        runs.emplace_back(sub, s.add(*sub));
        add_verbosity_flags(*sub, quiet, verbose);
        sub->set_version_flag("-V,--version", kVersion);
        sub->footer(std::string("Start here: ") + s.example);
    }
    app.footer(std::string(kFooter) + kPrograms);  // after the subcommands, which would take it over
    if (argc < 2) {  // no subcommand: what there is, as a wrong command line
        std::fputs(app.help().c_str(), stderr);
        return cli::kUsageError;
    }
    const std::string first = argv[1];
    if (first == kHelpWord) return help(app, argc, argv);
    if (first == kVersionWord) return print(std::string(kVersion) + "\n");
    if (first.empty() || (first[0] != '-' && !is_subcommand(app, first))) return unknown_subcommand(app, first);
    try {
        app.parse(argc, argv);
        cli::set_verbosity(quiet ? cli::Verbosity::quiet : verbose ? cli::Verbosity::verbose : cli::Verbosity::normal);
        for (const auto& [sub, run] : runs)
            if (sub->parsed() > 0) return run();
    } catch (const cli::ReaderGone&) {
        return cli::kReaderGone;
    } catch (const CLI::Success& e) {  // --help, --version
        std::ostringstream text;
        app.exit(e, text);
        return print(text.str());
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
