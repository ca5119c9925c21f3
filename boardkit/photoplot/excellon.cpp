#include "boardkit/photoplot/excellon.h"

#include "boardkit/photoplot/plot_number.h"

#include <cstdio>

namespace boardkit {

namespace {

constexpr char kHeaderStart[] = "M48\n";
// Leading zeros kept: with decimal points they mean nothing, but some
// readers (gerber-to-svg, so pcb-stackup) warn of a file that does not
// say which zeros it keeps.
constexpr char kUnits[] = "INCH,LZ\n";
constexpr char kHeaderEnd[] = "%\nG90\nG05\n";

}  // namespace

std::string excellon_tool(unsigned tool) { return (tool < 10 ? "T0" : "T") + std::to_string(tool); }

char* excellon_hole(char* at, int x_mils, int y_mils) {
    *at++ = 'X';
    at = decimal_inches(at, x_mils);
    *at++ = 'Y';
    at = decimal_inches(at, y_mils);
    *at++ = '\n';
    return at;
}

std::map<unsigned, long> excellon_body(DrillFileReader& reader, ToolSizes& sizes, ParkedBody& body) {
    std::map<unsigned, long> first_hole;  // tool -> line
    unsigned current = 0;  // the tool of the holes written last
    for (DrillHole h; reader.next(h);) {
        if (h.tool != current) {
            current = h.tool;
            first_hole.try_emplace(current, h.line);
            body.write(excellon_tool(current) + "\n");
        }
        sizes.add_hole(h.tool, h.x, h.y);
        body.wrote(excellon_hole(body.room(kLongestExcellonHole), h.x, h.y));
    }
    return first_hole;
}

std::string excellon_head(const std::vector<std::string>& comments, const std::vector<ExcellonTool>& tools) {
    std::string text = kHeaderStart;
    for (const std::string& c : comments) text += "; " + c + "\n";
    text += kUnits;
    for (const ExcellonTool& t : tools) {
        if (!t.function.empty()) text += "; #@! TA.AperFunction," + t.function + "\n";
        char s[32];
        std::snprintf(s, sizeof s, "C%.4f\n", t.inches);
        text += excellon_tool(t.number) + s;
    }
    return text + kHeaderEnd;
}

std::string excellon_head(const std::map<unsigned, double>& inches) {
    std::vector<ExcellonTool> tools;
    for (const auto& [tool, size] : inches) tools.push_back({tool, size, {}});
    return excellon_head({}, tools);
}

}  // namespace boardkit
