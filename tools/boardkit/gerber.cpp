// boardkit gerber: an aperture list and an RS-274-D plot folded into one
// self-contained RS-274-X file (boardkit/photoplot/rs274x.h).
#include <CLI/CLI.hpp>

#include <map>
#include <memory>

#include "boardkit/photoplot/rs274x.h"
#include "tools/boardkit/cli.h"

using namespace boardkit;

namespace {

// Resolves the aperture sizes a plot needs and writes them ahead of the plot's body. fold reads
// the aperture list, passes the plot through fold_plot_body into a parked body, and learns which
// codes were selected. Sizes from the board and then from --tool are laid over the list, and a
// selected code still undefined ends the run before the output is opened.
struct GerberOptions {
    std::string list, plot, board, x2;
    cli::OutputName output;
    std::vector<std::string> tools;
};

// Moved out of the Expected, since fold owns the list and changes it.
ApertureList read_list(const GerberOptions& o) {
    Expected<ApertureList> list = read_aperture_list(o.list.c_str(), cli::say_warning);
    if (!list) cli::fail(list.error());
    return std::move(*list);
}

void fold(const GerberOptions& o) {
    cli::read_once({o.list, o.plot, o.board});
    ApertureList list = read_list(o);
    const std::map<unsigned, double> given = cli::given_tool_sizes(o.tools, 0, kLastPlotTool);
    // Stays null without a board; fold_plot_body takes the null pointer, and the sizes are then
    // left to the list and --tool.
    std::unique_ptr<ToolSizes> tools;
    if (!o.board.empty()) tools = std::make_unique<ToolSizes>(cli::load_board(o.board));

    // The body is parked first: the definitions that head the output are
    // known only when the whole plot has been read.
    ParkedBody body(cli::scratch_folder(o.output), o.plot);
    const Expected<ApertureSelections> folded = fold_plot_body(o.plot, list, tools.get(), body);
    if (!folded) cli::fail(folded.error());
    const ApertureSelections& selected = *folded;
    if (tools) {
        const ToolSizes::Outcome outcome = tools->decide(given, o.plot, cli::say_warning);
        // Replaces an entry of the list with the same code. A tool that decide leaves unsized is
        // not an error here, because the list may define its code; the check below decides.
        for (const auto& [tool, size] : outcome.inches) list[kToolCodeBase + tool] = {ApertureShape::round, size, size};
    }
    // Written last, so --tool wins over both list and board. With 2=0.028 the entry at
    // kToolCodeBase + 2 becomes round, 0.028 by 0.028.
    for (const auto& [tool, size] : given) list[kToolCodeBase + tool] = {ApertureShape::round, size, size};

    // Only codes the plot selects need a definition. All the missing ones are collected, so one
    // run names them all.
    std::vector<std::string> missing;
    for (const auto& [code, line] : selected)
        if (!list.count(code)) {
            std::string m = cli::at_line(o.plot, line, "D" + std::to_string(code) + " is selected but " + o.list +
                                                           " does not define it");
            // Codes from the base up are drill tools, so the subtraction cannot wrap below zero.
            if (code >= kToolCodeBase)
                m += " (drill tool " + std::to_string(code - kToolCodeBase) + ": give --tool " +
                     std::to_string(code - kToolCodeBase) + "=SIZE or --board)";
            missing.push_back(m);
        }
    // fail ends the run, so it takes the last message and error the ones before. Of three, 0 and 1
    // go to error and 2 to fail; writing i + 1 keeps an empty list from wrapping the unsigned
    // size.
    for (std::size_t i = 0; i + 1 < missing.size(); ++i) cli::error(missing[i]);
    if (!missing.empty()) cli::fail(missing.back());

    cli::Output out(o.output, {o.list, o.plot, o.board});
    out.write(rs274x_head(o.x2, selected, list));
    body.copy_to(out.writer());
    out.write(kRs274xEnd);
    out.commit();
}

// An empty string accepts the value and any other text is the error shown. The blank description
// adds nothing to the option's help.
CLI::Validator x2_check() {
    return CLI::Validator(
        [](std::string& function) {
            return is_file_function(function)
                       ? std::string()
                       : "--x2 " + function + ": not a file function (letters, digits and , . - +: Soldermask,Top)";
        },
        "");
}

}  // namespace

cli::Run add_gerber_command(CLI::App& cmd) {
    auto o = std::make_shared<GerberOptions>();
    cmd.add_option("PLOT", o->plot, "the plot: the CAD's mask or copper plot, YUNDRA's or BELOTIM's output")
        ->required();
    cmd.add_option("--apertures", o->list, "the aperture list: the CAD's or TOLUV's")
        ->required()
        ->type_name("LIST");
    // These bounds have to match those fold gives to given_tool_sizes.
    cmd.add_option("--tool", o->tools,
                    "drill tool N (aperture D200+N of BELOTIM's plot) is round, SIZE inches; wins over the list")
        ->type_name("N=SIZE")
        ->check(cli::tool_size_check(0, kLastPlotTool));
    cmd.add_option("--board", o->board, "the board: each drill tool takes the drill of the pads it flashes on")
        ->type_name("BRD");
    cmd.add_option("--x2", o->x2, "add the X2 file function attribute, for example Soldermask,Top")
        ->type_name("FUNCTION")
        ->check(x2_check());
    cli::add_output_option(cmd, o->output, "the RS-274-X file")->type_name("OUT.gbr");
    // The captured pointer keeps alive the options the parser writes into after this function has
    // returned.
    return [o] {
        fold(*o);
        return cli::kSucceeded;
    };
}
