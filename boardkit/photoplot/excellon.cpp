#include "boardkit/photoplot/excellon.h"

#include "boardkit/photoplot/plot_number.h"

#include <cstdio>
#include <utility>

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

namespace {

// The holes of a drill file written to a body as they come, a tool's name
// before the holes of a tool that changes.
class HoleWriter {
public:
    HoleWriter(ToolSizes& sizes, ParkedBody& body) : sizes_(sizes), body_(body) {}

    // n holes of `tool` (x and y in turn in `xy`), the first at `line`.
    void write(unsigned tool, long line, const int* xy, std::size_t n) {
        if (tool != current_) {
            current_ = tool;
            first_hole_.try_emplace(tool, line);
            body_.write(excellon_tool(tool) + "\n");
        }
        const int* const end = xy + 2 * n;
        sizes_.add_holes(tool, xy, n);
        char* at = body_.room(n * kLongestExcellonHole);
        for (const int* h = xy; h != end; h += 2) at = excellon_hole(at, h[0], h[1]);
        body_.wrote(at);
    }
    std::map<unsigned, long>& first_holes() { return first_hole_; }

private:
    ToolSizes& sizes_;
    ParkedBody& body_;
    std::map<unsigned, long> first_hole_;  // tool -> line
    unsigned current_ = 0;                 // the tool of the holes written last
};

}  // namespace

std::map<unsigned, long> excellon_body(DrillFileReader& reader, ToolSizes& sizes, ParkedBody& body) {
    // The holes' own lines come a run at a time, straight from the part of
    // the file read; a line of any other kind through next().
    constexpr std::size_t kRun = 512;
    int xy[2 * kRun];
    HoleWriter out(sizes, body);
    for (;;) {
        if (const std::size_t n = reader.next_plain_holes(xy, kRun)) {
            out.write(reader.tool(), reader.line() - static_cast<long>(n) + 1, xy, n);
            continue;
        }
        DrillHole h;
        if (!reader.next(h)) break;
        const int one[2] = {h.x, h.y};
        out.write(h.tool, h.line, one, 1);
    }
    return std::move(out.first_holes());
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
