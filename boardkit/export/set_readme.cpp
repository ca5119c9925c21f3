/*
 * Builds the whole readme in one string and hands it to the writer in a single call: the board's
 * facts, the fixed text on units, then a line a file in the order given. A file is described by
 * the ending of its name if kOtherFiles has it, and otherwise by its X2 file function, which
 * plot_words splits at the commas and puts in words.
 */
#include "boardkit/export/set_readme.h"

#include <cstdio>
#include <string>
#include <vector>

#include "boardkit/model/board_parts.h"

namespace boardkit {

namespace {

constexpr double kMillimetresPerMil = 0.0254;
constexpr std::size_t kNameColumn = 18;  // the file names' column is this wide, at least

// The files that are no plots, by the end of their names.
constexpr struct {
    // Compared with the end of the whole path, so the base name before it does not matter. No
    // ending here is the end of another, so the order of the rows does not affect the match.
    const char* ending;
    const char* what;
} kOtherFiles[] = {
    {".ipc", "IPC-D-356A netlist, for the bare board's electrical test"},
    {".gbrjob", "Gerber job file: the board's size, stack-up and files, for the board house's order form"},
    {kPartsCsvEnding, "parts list (CSV): a row a value and module file name, with count and references"},
    {kPartsJsonEnding, "parts list (JSON), the same rows"},
    {kPlacementEnding, "placement file (CSV, KiCad's columns): each module's place, rotation and side"},
    {kDrillMapEnding, "drill map (SVG): a symbol a tool at every hole, with the table of tools"},
    {kAssemblyDrawingEnding, "assembly drawing (SVG): the pads, each module's box, reference and value, from the top"},
    {kReadmeEnding, "this text"},
};

// The length is compared first, since the subtraction would wrap round for a string shorter than
// the ending.
bool ends_with(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A plot's X2 file function in words: "Copper,L1,Top" is the top copper.
std::string plot_words(const std::string& function, int layers) {
    std::vector<std::string> fields;
    // At the last field comma is npos, and the count npos - from makes substr take all that
    // remains. A function without a comma gives one field, and an empty one gives a single empty
    // field.
    for (std::size_t from = 0, comma;; from = comma + 1) {
        comma = function.find(',', from);
        fields.push_back(function.substr(from, comma - from));
        if (comma == std::string::npos) break;
    }
    // A field past the last reads as empty, so a function with few fields can be asked for any of
    // them.
    const auto part = [&](std::size_t n) { return n < fields.size() ? fields[n] : std::string(); };
    const std::string kind = part(0), side = part(1) == "Top" ? "top" : part(1) == "Bot" ? "bottom" : "";
    if (kind == "Copper") {
        // The layer's letter is dropped from its field: "Copper,L2,Inr" on a board of 4 layers
        // becomes "copper layer 2 of 4, inner".
        const std::string where = part(2) == "Top" ? ", top side" : part(2) == "Bot" ? ", bottom side" : ", inner";
        return "Gerber, copper layer " + part(1).substr(1) + " of " + std::to_string(layers) + where;
    }
    if (kind == "Soldermask") return "Gerber, solder mask, " + side + " (its openings, negative)";
    if (kind == "Legend") return "Gerber, silkscreen, " + side;
    if (kind == "Paste") return "Gerber, solder paste (stencil), " + side;
    if (kind == "Profile") return "Gerber, board outline (the cut)";
    if (kind == "Plated") return "Excellon drill file, plated holes, layers " + part(1) + " to " + part(2);
    if (kind == "NonPlated") return "Excellon drill file, non-plated holes, layers " + part(1) + " to " + part(2);
    // A function of another kind is shown as it stands.
    return "Gerber, " + function;
}

std::string file_words(const JobFile& f, int layers) {
    // The endings are tried before the function, so a file found here is described without its
    // function being read.
    for (const auto& other : kOtherFiles)
        if (ends_with(f.path, other.ending)) return other.what;
    return plot_words(f.function, layers);
}

std::string board_lines(const BoardModel& board, const SetFacts& facts) {
    char line[256];
    std::string s = "Board\n";
    if (facts.size) {
        // The size is held in mils and converted only for display: 4000 x 3000 mils print as
        // 101.600 x 76.200 mm.
        std::snprintf(line, sizeof line, "  Size:          %.3f x %.3f mm (%ld x %ld mils), the outline's extent\n",
                      facts.size->x * kMillimetresPerMil, facts.size->y * kMillimetresPerMil, facts.size->x, facts.size->y);
        s += line;
    } else {
        s += "  Size:          not known: the board has no closed outline\n";
    }
    // The parts figures are taken from the board here and the others from `facts`; the rows are
    // counted with group_parts, the grouping the parts list itself uses. The plural s is left off
    // for exactly one tool, so 0 reads "0 drill tools".
    std::snprintf(line, sizeof line,
                  "  Copper layers: %d\n  Thickness:     %g mm\n  Holes:         %zu, in %zu drill tool%s\n"
                  "  Parts:         %zu modules, %zu rows of the parts list\n",
                  facts.copper_layers, facts.thickness_mm, facts.holes, facts.tools,
                  facts.tools == 1 ? "" : "s", board.modules.size(), group_parts(board).size());
    return s + line;
}

constexpr char kUnits[] =
    "Units\n"
    "  Every file is in the board's own coordinates: its origin at 0,0, X right, Y up.\n"
    "  Gerber files:  inches, 2.4 format (RS-274-X, with X2 attributes)\n"
    "  Drill files:   Excellon, inches, decimal\n"
    "  Netlist:       inches to four decimals (tenths of a mil)\n"
    "  Job file:      millimetres\n"
    "  Placement:     millimetres (PosX, PosY) and mils (PosXMil, PosYMil); rotation in degrees\n"
    "  Drill map:     the drawing in mils, the tools in inches and millimetres\n";

}  // namespace

void write_set_readme(const BoardModel& board, const SetFacts& facts, const std::vector<JobFile>& files, ByteWriter& out) {
    std::string s = "The fabrication and assembly set of board " + board.label + ", written by boardkit\n\n";
    s += board_lines(board, facts);
    s += '\n';
    s += kUnits;
    s += "\nFiles\n";
    std::size_t column = kNameColumn;
    // The width must be settled over all files before the first line is written. A path of 20
    // characters widens the column to 22, so each path has at least two blanks after it and the
    // padding count below cannot go under zero.
    for (const JobFile& f : files) column = std::max(column, f.path.size() + 2);
    for (const JobFile& f : files) {
        s += "  ";
        s += f.path;
        s.append(column - f.path.size(), ' ');
        s += file_words(f, facts.copper_layers);
        s += '\n';
    }
    out.write(s.data(), s.size());
}

}  // namespace boardkit
