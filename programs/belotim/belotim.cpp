// BELOTIM: turns OrCAD/PCB's '/L' NC drill file into a Gerber plot of drill
// flashes. Drill tool n becomes aperture D(200 + n), and every hole a flash
// of the current tool's aperture at its position. No aperture sizes are
// written: the list behind D201 and up is the photoplotter's.
#include <string>

#include "boardkit/console/console.h"
#include "boardkit/photoplot/drill_file.h"
#include "boardkit/photoplot/plot_number.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB NCDRILL to Gerber Converter 1.10\n";
constexpr char kUsage[] =
    "Usage: BELOTIM <InFile> <OutFile>\n"
    " <InFile>   An original OrCAD-generated '/L' format NCDRILL file\n"
    " <OutFile>  A Gerber (2.3) file representing the NCDRILL data\n"
    "     *** NOTE: requires 3-digit D code support by photoplotter ***\n";
constexpr Ending kEnding{.report = CodeReport::none};
// Closes are not reported; a failed write of the plot still is.
constexpr FileTexts kInFileTexts{"Cannot open INFILE [%s]\n", nullptr};
constexpr FileTexts kOutFileTexts{"Cannot open OUTFILE [%s]\n", nullptr};

constexpr char kPlotStart[] = "G01*\nG90*\n";
constexpr char kPlotEnd[] = "M02*\n";
constexpr char kNoM72[] = "WARNING: no M72 in the drill file: no hole was converted.\n";
constexpr char kForeignFormat[] =
    "WARNING: line %ld declares another format (%s): it is read as inches in five digits "
    "with trailing zeros left out.\n";
constexpr unsigned kOutputOn = 72;
constexpr unsigned kEndOfProgram = 30;
constexpr unsigned kToolCodeBase = 200;
// Coordinates leave out their trailing zeros: X1 is 10000.
constexpr int kCoordinateDigits = 5;

// The characters of the drill file line by line.
class LineReader {
public:
    static constexpr int kLineEnd = -2, kFileEnd = -1;
    explicit LineReader(DosTextReader& in) : in_(in) {}

    int next() {
        if (held_ != kNone) {
            int c = held_;
            held_ = kNone;
            return c;
        }
        int c = in_.get_char();
        if (c == '\n' || c < 0) {
            line_end();
            return c < 0 ? c : kLineEnd;
        }
        if (text_.size() < kMaxPlotLine) text_.push_back(static_cast<char>(c));
        return c;
    }
    void put_back(int c) { held_ = c; }
    // 0, or the result of a drill file that ended at a line too long to read.
    int result() const { return line_too_long(in_); }
    // Ignores the rest of the line.
    int skip_line() {
        int c = next();
        while (c >= 0) c = next();
        return c;
    }

    // The run of digits after a letter; no digits gives 0.
    PlotNumber number() {
        PlotNumber n;
        int c = next();
        for (; is_digit(c); c = next()) n.push_digit(static_cast<char>(c));
        put_back(c);
        return n;
    }
    // A signed run of digits filled with zeros on the right to five digits.
    PlotNumber coordinate() {
        PlotNumber n;
        int c = next();
        if (c == '-' || c == '+') {
            n.set_negative(c == '-');
            c = next();
        }
        int digits = 0;
        for (; is_digit(c); c = next(), ++digits) n.push_digit(static_cast<char>(c));
        put_back(c);
        for (; digits < kCoordinateDigits; ++digits) n.push_digit('0');
        return n;
    }

private:
    static bool is_digit(int c) { return c >= '0' && c <= '9'; }

    // The first line that declares another format is named once.
    void line_end() {
        ++number_;
        if (!warned_) {
            if (const char* format = foreign_drill_format(text_)) {
                screen().format(kForeignFormat, number_, format);
                warned_ = true;
            }
        }
        text_.clear();
    }

    static constexpr int kNone = -3;
    DosTextReader& in_;
    int held_ = kNone;
    std::string text_;  // the line so far, for the format check
    long number_ = 0;
    bool warned_ = false;
};

class DrillToGerber {
public:
    DrillToGerber(DosTextReader& in, DosTextWriter& plot) : in_(in), plot_(plot) {}

    // Answers 0, or kLineTooLongResult for a line that never ends.
    int run() {
        plot_.text(kPlotStart);
        int c = LineReader::kLineEnd;
        while (!stop_ && c != LineReader::kFileEnd) c = line();
        plot_.text(kPlotEnd);
        if (moved_ && !output_on_) screen().text(kNoM72);
        return in_.result();
    }

private:
    // Goes through one line; answers how it ended.
    int line() {
        bool moved = false;
        int c = in_.next();
        for (; c >= 0; c = in_.next()) {
            if (c == 'M') {
                PlotNumber n = in_.number();
                if (n.is(kEndOfProgram)) stop_ = true;
                if (n.is(kOutputOn)) output_on_ = true;
            } else if (c == 'T') {
                PlotNumber tool = in_.number();
                if (output_on_) select_tool(tool);
            } else if (c == 'X') {
                x_ = in_.coordinate();
                moved = true;
            } else if (c == 'Y') {
                y_ = in_.coordinate();
                moved = true;
            } else {
                c = in_.skip_line();
                break;
            }
        }
        if (output_on_ && moved) flash();
        moved_ = moved_ || moved;
        return c;
    }

    void select_tool(PlotNumber tool) {
        tool.add(kToolCodeBase);
        plot_.text("G01D2*\nG54D");
        plot_.text(tool.padded(3));
        plot_.text("*\nG01D2*\n");
    }

    void flash() {
        plot_.put_char('X');
        plot_.text(x_.padded(5));
        plot_.put_char('Y');
        plot_.text(y_.padded(5));
        plot_.text("D03*\n");
    }

    LineReader in_;
    DosTextWriter& plot_;
    PlotNumber x_, y_;
    bool output_on_ = false;
    bool stop_ = false;
    bool moved_ = false;  // some line held a coordinate
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(2), kUsage);
    con.ask_overwrite(2);
    DosTextReader& in = con.open_text(1, kInFileTexts);
    DosTextWriter& plot = con.create_text(2, kOutFileTexts);
    con.working();
    con.finish(DrillToGerber(in, plot).run());
}
