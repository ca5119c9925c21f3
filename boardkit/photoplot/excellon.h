// OrCAD/PCB's '/L' NC drill file as an Excellon file that board houses and
// viewers take: a tool table with sizes, then the holes in decimal inches.
#pragma once

#include <map>
#include <string>

#include "boardkit/format/parked_body.h"
#include "boardkit/photoplot/drill_file.h"

namespace boardkit {

// The holes `reader` gives, each written to `body` in decimal inches, a
// tool's name before the holes of a tool that changes; each hole also goes
// to `sizes`. Answers the line of the first hole of each tool.
std::map<unsigned, long> excellon_body(DrillFileReader& reader, ToolSizes& sizes, ParkedBody& body);

// The head of the Excellon file: inches, each tool of `inches` with its
// size, then absolute positions and drill mode.
std::string excellon_head(const std::map<unsigned, double>& inches);
inline constexpr char kExcellonEnd[] = "M30\n";

}  // namespace boardkit
