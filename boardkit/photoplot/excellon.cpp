/*
 * Turns the holes of a drill file into the two parts of an Excellon file. The body comes first:
 * each hole read is written and also handed to the tool sizes, so the sizes can be decided only
 * once the body is done. The head is then built from the sizes decided.
 */
#include "boardkit/photoplot/excellon.h"

#include "boardkit/photoplot/plot_number.h"

#include <cstdio>

namespace boardkit {

namespace {

constexpr char kHeaderStart[] = "M48\nINCH\n";
constexpr char kHeaderEnd[] = "%\nG90\nG05\n";
constexpr std::size_t kLongestHole = 2 * 9 + 1;  // "X-99.999Y-99.999\n"

// "T01" for tool 1.
std::string tool_name(unsigned tool) { return (tool < 10 ? "T0" : "T") + std::to_string(tool); }

// Mils as decimal inches after their letter: 1350 is "1.350", -25 is "-0.025".
char* inches(char* at, char letter, int mils) {
    *at++ = letter;
    return decimal_inches(at, mils);
}

}  // namespace

std::map<unsigned, long> excellon_body(DrillFileReader& reader, ToolSizes& sizes, ParkedBody& body) {
    std::map<unsigned, long> first_hole;  // tool -> line
    unsigned current = 0;  // the tool of the holes written last
    for (DrillHole h; reader.next(h);) {
        if (h.tool != current) {
            current = h.tool;
            // A tool selected again later gets its name written again, but keeps the line of its
            // first hole.
            first_hole.try_emplace(current, h.line);
            body.write(tool_name(current) + "\n");
        }
        sizes.add_hole(h.tool, h.x, h.y);
        // Room for the longest hole is taken before writing; wrote() is told the end actually
        // reached.
        char* at = body.room(kLongestHole);
        at = inches(at, 'X', h.x);
        at = inches(at, 'Y', h.y);
        *at++ = '\n';
        body.wrote(at);
    }
    return first_hole;
}

std::string excellon_head(const std::map<unsigned, double>& inches) {
    std::string text = kHeaderStart;
    for (const auto& [tool, size] : inches) {
        char s[32];
        std::snprintf(s, sizeof s, "C%.4f\n", size);
        text += tool_name(tool) + s;
    }
    return text + kHeaderEnd;
}

}  // namespace boardkit
