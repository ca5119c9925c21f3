// The NC drill file OrCAD/PCB writes (its '/L' format), and the sizes of its
// drill tools, which the file does not carry.
//
// The file is read line by line: M72 switches the holes on, M30 ends the
// file after its line, Tn selects tool n, X and Y give the drill's new
// position in five digits of mils with their trailing zeros left out (X012
// is 1200 mils), a sign allowed. Any other character ends the reading of its
// line. A line that moved the drill while the holes are on is a hole of the
// current tool. A file that declares another format (METRIC, TZ, decimal
// points) is not read.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "boardkit/model/board_model.h"
#include "boardkit/model/board_vias.h"
#include "boardkit/photoplot/plot_text.h"

namespace boardkit {

inline constexpr unsigned kFirstTool = 1, kLastTool = 99;

struct DrillHole {
    unsigned tool = 0;
    int x = 0, y = 0;  // mils
    long line = 0;
};

// What in a line declares another format than the '/L' file's: "METRIC",
// "TZ" (trailing zeros kept), "a decimal point"; nullptr for none.
const char* foreign_drill_format(std::string_view line);

// The holes of a drill file one by one, one line in memory at a time.
class DrillFileReader {
public:
    // `path` names the file in what the reader says of it.
    DrillFileReader(PlotLineReader& in, std::string path) : in_(in), path_(std::move(path)) {}

    // The next hole; false at the end of the holes or on a fault.
    bool next(DrillHole& hole);
    // The holes of the lines that hold nothing but coordinates, as many as
    // stand whole in the part of the file read, at most `most`: their
    // places in mils, x and y in turn, to `xy`. Answers how many; 0 when
    // the next line is of another kind, which next() reads. Every hole is
    // of tool(), the last at line().
    std::size_t next_plain_holes(int* xy, std::size_t most);
    unsigned tool() const { return tool_; }
    long line() const { return number_; }
    // The first fault met, when next() answered false for it.
    const Diagnostic* fault() const { return fault_.text.empty() ? nullptr : &fault_; }
    // An M72 came: the holes were switched on.
    bool holes_on() const { return holes_on_; }

private:
    enum class Line { hole, no_hole, fault };
    Line read_line(DrillHole& hole);
    // The words of the line; `plain` turns false at an M or at a character
    // that stops the reading.
    Line read_words(DrillHole& hole, bool& plain);
    bool coordinate(std::size_t& at, int& value);
    Line fail(std::string text);
    [[gnu::cold, gnu::noinline]] void fail_too_long(std::string_view digits);

    PlotLineReader& in_;
    std::string path_;
    std::string_view line_;
    long number_ = 0;
    unsigned tool_ = 0;  // 0: none selected since M72
    int x_ = 0, y_ = 0;
    bool holes_on_ = false, ended_ = false;
    Diagnostic fault_;
};

// "N=SIZE" of a --tool option: tool N (first to last) is SIZE inches; the
// error, about the option, when it is not that.
struct ToolSize {
    unsigned tool = 0;
    double inches = 0;
};
Expected<ToolSize> parse_tool_size(const std::string& option, unsigned first, unsigned last);

// The sizes of the tools of a drill (or its plot) found on a board: each
// tool takes the drill of the pads its holes lie on, at their centres as
// the board holds them. Holes on no pad (vias) take their tool's size.
class ToolSizes {
public:
    explicit ToolSizes(const BoardModel& board);
    ToolSizes() = default;  // no board: every size must be given

    void add_hole(unsigned tool, int x, int y) {
        // Without pads a tool only has to be known: its holes in a row look once.
        if (pads_.empty() && any_hole_ && tool == last_tool_) return;
        add_first_or_padded_hole(tool, x, y);
    }
    // n holes of one tool, x and y in turn in `xy`.
    void add_holes(unsigned tool, const int* xy, std::size_t n) {
        for (const int* end = xy + 2 * n; xy != end; xy += 2) {
            add_hole(tool, xy[0], xy[1]);
            if (pads_.empty()) return;  // the rest of the run looks at nothing
        }
    }

    struct Outcome {
        std::map<unsigned, double> inches;  // each tool with holes that has a size
        std::vector<unsigned> unsized;      // tools with holes on no pad and no size given
    };
    // A size given for a tool wins; else the most common drill of the pads
    // under its holes (the smaller one of a tie), warned of to `warn` as
    // about the file at `path` when they differ.
    Outcome decide(const std::map<unsigned, double>& given, const std::string& path, const WarningSink& warn) const;

private:
    void add_first_or_padded_hole(unsigned tool, int x, int y);
    std::vector<std::pair<long long, int>> pads_;     // (position key, drill in mils), sorted
    std::map<unsigned, std::map<int, long>> drills_;  // tool -> drill -> holes on such pads
    unsigned last_tool_ = 0;  // the tool of the last hole, when there was one
    bool any_hole_ = false;
};

// A hole of a drill file with the size of its tool: its place in board
// mils, its size in inches (where a via may stand).
using SizedHole = ViaHole;

// A board's drill file read for the board: its holes, each tool sized as
// `boardkit drill` sizes it, sorted by the via rule (board_vias.h).
struct DrillInput {
    BoardHoles holes;
    // Each tool without a size ("tool N has no size: ..." at its first
    // hole): its holes are left out. Whether that ends the run is the
    // caller's to say: a fabrication set drills every hole.
    std::vector<Diagnostic> unsized;
    bool holes_on = false;  // an M72 came
};

// Reads the drill file at `path`: each tool takes the drill of the pads of
// `board` under its holes, or its size in `given`; a tool whose pads differ
// in drill is warned of to `warn`. Answers the error when the file cannot
// be opened or read.
Expected<DrillInput> read_drill_input(const std::string& path, const BoardModel& board,
                                      const std::map<unsigned, double>& given, const WarningSink& warn);

}  // namespace boardkit
