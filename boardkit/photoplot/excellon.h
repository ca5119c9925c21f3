// Excellon drill files as Boardkit writes them, for `boardkit drill`
// (OrCAD/PCB's '/L' NC drill file with its tools sized) and for the
// fabrication set (the board's holes): a head of comments and the tool
// table with sizes, then the holes in decimal inches. Tools are written
// T01C0.0350: gerbv, KiCad and board houses' CAM read the two-digit names
// as they read T1, and the NC file's own tool numbers stay as they were.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "boardkit/format/parked_body.h"
#include "boardkit/photoplot/drill_file.h"

namespace boardkit {

// The holes `reader` gives, each written to `body` in decimal inches, a
// tool's name before the holes of a tool that changes; each hole also goes
// to `sizes`. Answers the line of the first hole of each tool.
std::map<unsigned, long> excellon_body(DrillFileReader& reader, ToolSizes& sizes, ParkedBody& body);

// A tool of the head: its number, its size and the X2 function of its
// holes ("Plated,PTH,ViaDrill"), empty for none.
struct ExcellonTool {
    unsigned number = 0;
    double inches = 0;
    std::string function;
};

// The head of the Excellon file: each of `comments` on a line of its own
// after "; " (as they stand: the caller makes them safe), inches, each tool
// with its size, then absolute positions and drill mode.
std::string excellon_head(const std::vector<std::string>& comments, const std::vector<ExcellonTool>& tools);
// The head with no comments and tools without functions.
std::string excellon_head(const std::map<unsigned, double>& inches);

// "T01" for tool 1, and its line.
std::string excellon_tool(unsigned tool);
// "X<x>Y<y>\n" in decimal inches; `at` has room for kLongestExcellonHole.
inline constexpr std::size_t kLongestExcellonHole = 2 * 13 + 1;
char* excellon_hole(char* at, int x_mils, int y_mils);

inline constexpr char kExcellonEnd[] = "M30\n";

}  // namespace boardkit
