// boardkit drill: OrCAD/PCB's '/L' NC drill file as an Excellon file that
// board houses and viewers take: a tool table with sizes, then the holes in
// decimal inches. The sizes come from the board (the drill of the pads under
// each tool's holes) or from --tool.
#include <CLI/CLI.hpp>

#include <array>
#include <cstring>
#include <map>
#include <memory>

#include "boardkit/photoplot/drill_file.h"
#include "boardkit/format/parked_body.h"
#include "tools/boardkit/cli.h"

using namespace boardkit;

namespace {

struct DrillOptions {
    std::string drill, board, output;
    std::vector<std::string> tools;
};

constexpr char kHeaderStart[] = "M48\nINCH\n";
constexpr char kHeaderEnd[] = "%\nG90\nG05\n";
constexpr char kEnd[] = "M30\n";
constexpr std::size_t kLongestHole = 2 * 9 + 1;  // "X-99.999Y-99.999\n"

// "T01" for tool 1.
std::string tool_name(unsigned tool) { return (tool < 10 ? "T0" : "T") + std::to_string(tool); }

// "000" to "999", the decimals of an inch in mils.
constexpr std::array<char, 3000> kThousandths = [] {
    std::array<char, 3000> t{};
    for (int i = 0; i < 1000; ++i) {
        t[3 * i] = static_cast<char>('0' + i / 100);
        t[3 * i + 1] = static_cast<char>('0' + i / 10 % 10);
        t[3 * i + 2] = static_cast<char>('0' + i % 10);
    }
    return t;
}();

// Mils as decimal inches after their letter: 1350 is "1.350", -25 is "-0.025".
char* inches(char* at, char letter, int mils) {
    *at++ = letter;
    if (mils < 0) *at++ = '-';
    const unsigned m = static_cast<unsigned>(mils < 0 ? -static_cast<long>(mils) : mils);
    const unsigned whole = m / 1000;  // five digits of mils: at most 99 inches
    if (whole >= 10) *at++ = static_cast<char>('0' + whole / 10 % 10);
    *at++ = static_cast<char>('0' + whole % 10);
    *at++ = '.';
    std::memcpy(at, &kThousandths[3 * (m % 1000)], 3);
    return at + 3;
}

// The holes, each checked, go to `body` as they come, and the sizes of the
// tools are decided when the last has come.
std::map<unsigned, double> read_holes(const DrillOptions& o, ParkedBody& body) {
    ToolSizes sizes;
    if (!o.board.empty()) sizes = ToolSizes(cli::load_board(o.board));
    std::unique_ptr<PlotLineReader> in = PlotLineReader::open(o.drill.c_str());
    if (!in) cli::fail("cannot open " + o.drill);
    DrillFileReader reader(*in);
    std::map<unsigned, long> first_hole;  // tool -> line
    unsigned current = 0;  // the tool of the holes written last
    for (DrillHole h; reader.next(h);) {
        if (h.tool != current) {
            current = h.tool;
            first_hole.try_emplace(current, h.line);
            body.write(tool_name(current) + "\n");
        }
        sizes.add_hole(h.tool, h.x, h.y);
        char* at = body.room(kLongestHole);
        at = inches(at, 'X', h.x);
        at = inches(at, 'Y', h.y);
        *at++ = '\n';
        body.wrote(at);
    }
    if (reader.fault()) cli::fail_at(o.drill, *reader.fault());
    if (!reader.holes_on()) cli::fail(o.drill + ": no M72 in the drill file: it switches no hole on");

    const ToolSizes::Outcome outcome = sizes.decide(cli::given_tool_sizes(o.tools, kFirstTool, kLastTool));
    for (const std::string& w : outcome.warnings) cli::warning(o.drill + ": " + w);
    for (std::size_t i = 0; i < outcome.unsized.size(); ++i) {
        const unsigned tool = outcome.unsized[i];
        const std::string where = o.board.empty() ? "no board is given" : "its holes lie on no pad of " + o.board;
        const std::string message = cli::at_line(o.drill, first_hole[tool],
                                                 "tool " + std::to_string(tool) + " has no size: " + where +
                                                     "; give it with --tool " + std::to_string(tool) + "=SIZE");
        if (i + 1 < outcome.unsized.size()) cli::error(message);
        else cli::fail(message);
    }
    return outcome.inches;
}

// The holes are parked while the file is read: the tool
// table that heads the output is known only when every hole has been seen.
void convert(const DrillOptions& o) {
    ParkedBody body;
    const std::map<unsigned, double> inches = read_holes(o, body);

    cli::Output out(o.output, {o.drill, o.board});
    std::string text = kHeaderStart;
    for (const auto& [tool, size] : inches) {
        char s[32];
        std::snprintf(s, sizeof s, "C%.4f\n", size);
        text += tool_name(tool) + s;
    }
    text += kHeaderEnd;
    out.write(text);
    body.copy_to(out.writer());
    out.write(kEnd);
    out.commit();
}

}  // namespace

void add_drill_command(CLI::App& app) {
    auto o = std::make_shared<DrillOptions>();
    CLI::App* cmd = app.add_subcommand(
        "drill", "Turn OrCAD/PCB's '/L' NC drill file into an Excellon drill file with tool sizes.");
    cmd->add_option("DRILLFILE", o->drill, "the NC drill file")->required();
    cmd->add_option("--board", o->board,
                    "the board: each tool takes the drill of the pads its holes lie on")
        ->type_name("BRD");
    cmd->add_option("--tool", o->tools, "tool N is SIZE inches (N=SIZE, for example 2=0.028); wins over the board")
        ->type_name("N=SIZE")
        ->check(cli::tool_size_check(kFirstTool, kLastTool));
    cmd->add_option("-o,--output", o->output, "the Excellon file (default: standard output)")->type_name("OUT.drl");
    cmd->callback([o] { convert(*o); });
}
