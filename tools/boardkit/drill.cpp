// boardkit drill: OrCAD/PCB's '/L' NC drill file as an Excellon file that
// board houses and viewers take: a tool table with sizes, then the holes in
// decimal inches. The sizes come from the board (the drill of the pads under
// each tool's holes) or from --tool.
#include <CLI/CLI.hpp>

#include <map>
#include <memory>

#include "boardkit/photoplot/excellon.h"
#include "tools/boardkit/cli.h"

using namespace boardkit;

namespace {

struct DrillOptions {
    std::string drill, board;
    cli::OutputName output;
    std::vector<std::string> tools;
};

// The holes, each checked, go to `body` as they come, and the sizes of the
// tools are decided when the last has come.
std::map<unsigned, double> read_holes(const DrillOptions& o, ParkedBody& body) {
    ToolSizes sizes;
    if (!o.board.empty()) sizes = ToolSizes(cli::load_board(o.board));
    std::unique_ptr<PlotLineReader> in = PlotLineReader::open(o.drill.c_str());
    if (!in) cli::fail("cannot open " + o.drill);
    DrillFileReader reader(*in, o.drill);
    std::map<unsigned, long> first_hole = excellon_body(reader, sizes, body);
    if (reader.fault()) cli::fail(*reader.fault());
    if (!reader.holes_on()) cli::fail(o.drill + ": no M72 in the drill file: it switches no hole on");

    const ToolSizes::Outcome outcome =
            sizes.decide(cli::given_tool_sizes(o.tools, kFirstTool, kLastTool), o.drill, cli::say_warning);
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
    cli::read_once({o.drill, o.board});
    ParkedBody body(cli::scratch_folder(o.output), o.drill);
    const std::map<unsigned, double> inches = read_holes(o, body);

    cli::Output out(o.output, {o.drill, o.board});
    out.write(excellon_head(inches));
    body.copy_to(out.writer());
    out.write(kExcellonEnd);
    out.commit();
}

}  // namespace

cli::Run add_drill_command(CLI::App& cmd) {
    auto o = std::make_shared<DrillOptions>();
    cmd.add_option("DRILLFILE", o->drill, "the NC drill file")->required();
    cmd.add_option("--board", o->board,
                    "the board: each tool takes the drill of the pads its holes lie on")
        ->type_name("BRD");
    cmd.add_option("--tool", o->tools, "tool N is SIZE inches (N=SIZE, for example 2=0.028); wins over the board")
        ->type_name("N=SIZE")
        ->check(cli::tool_size_check(kFirstTool, kLastTool));
    cli::add_output_option(cmd, o->output, "the Excellon file")->type_name("OUT.drl");
    return [o] {
        convert(*o);
        return cli::kSucceeded;
    };
}
