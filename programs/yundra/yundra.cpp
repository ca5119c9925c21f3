// YUNDRA: rewrites a solder-mask Gerber plot so that it selects the mask
// apertures TOLUV adds: every aperture D-code from D10 up is raised by 100
// (D10 becomes D110). Draw, move and flash codes, coordinates and G codes
// pass through, written again in one normalised line.
#include <string>
#include <string_view>

#include "boardkit/console/console.h"
#include "boardkit/photoplot/plot_number.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Mask Aperture Utility 1.10\n";
constexpr char kUsage[] =
    "Usage: YUNDRA <InFile> <OutFile>\n"
    " <InFile>  An original OrCAD-generated gerber plot of a solder mask\n"
    " <OutFile> A new, 'TOLUV-compatible' solder mask plot\n"
    "   *** NOTE: requires 3-digit D-code support by photoplotter ***\n";
constexpr Ending kEnding{.report = CodeReport::none};

constexpr unsigned kFirstAperture = 10;  // D01 to D03 draw, move and flash
constexpr unsigned kMaskOffset = 100;
constexpr unsigned kSelectAperture = 54;  // G54: the D-code that follows closes its block
constexpr unsigned kComment = 4;          // G04: the rest of the block is text
constexpr unsigned kEndOfProgram = 30;    // M30: nothing after its block is read
constexpr char kParameter = '%';
constexpr std::string_view kParameterHead = "FST";  // as long as the heads looked at
constexpr std::string_view kDefinition = "ADD";

// The characters of the plot block by block: line breaks are skipped
// wherever they stand, "*" ends a block, and so does the end of the plot.
class BlockReader {
public:
    static constexpr int kBlockEnd = -2, kPlotEnd = -1;
    explicit BlockReader(DosTextReader& in) : in_(in) {}

    // The next character as it stands (a comment's text, a parameter block).
    int next() {
        if (held_ != kNone) {
            int c = held_;
            held_ = kNone;
            return c;
        }
        for (;;) {
            int c = in_.get_char();
            if (c == '\n') continue;
            if (c == '*') return kBlockEnd;
            return c;
        }
    }
    // The next character of data: blanks mean nothing there.
    int next_data() {
        int c = next();
        while (c == ' ' || c == '\t') c = next();
        return c;
    }
    void put_back(int c) { held_ = c; }
    // 0, or the result of a plot that ended at a block too long to read.
    int result() const { return line_too_long(in_); }

    // The run of digits that follows (blanks before it are skipped), with an
    // optional sign first when `signed_number`; no digits gives 0.
    // `written`, when given, gets the sign and the digits as they stand.
    PlotNumber number(bool signed_number, std::string* written = nullptr) {
        PlotNumber n;
        int c = next_data();
        if (signed_number && (c == '-' || c == '+')) {
            n.set_negative(c == '-');
            if (written && c == '-') written->push_back('-');
            c = next_data();
        }
        for (; c >= '0' && c <= '9'; c = next()) {
            n.push_digit(static_cast<char>(c));
            if (written) written->push_back(static_cast<char>(c));
        }
        put_back(c);
        return n;
    }

private:
    static constexpr int kNone = -3;
    DosTextReader& in_;
    int held_ = kNone;
};

class MaskRewrite {
public:
    MaskRewrite(DosTextReader& in, DosTextWriter& plot) : in_(in), plot_(plot) {}

    // Answers 0, or kLineTooLongResult for a block that never ends.
    int run() {
        for (;;) {
            int c = in_.next_data();
            if (c == BlockReader::kBlockEnd || c == BlockReader::kPlotEnd) {
                end_block();
                if (c == BlockReader::kPlotEnd || stop_) return in_.result();
                continue;
            }
            switch (c) {
                case 'D': aperture_or_action(in_.number(false)); break;
                case 'G': g_code(in_.number(false)); break;
                case 'M': m_code(in_.number(false)); break;
                case 'X':
                case 'Y': coordinate(static_cast<char>(c)); break;
                case kParameter: parameter_block(); break;
                default: copy(static_cast<char>(c));
            }
        }
    }

private:
    // Whether the output holds data since its last "*" that no code closed.
    enum class Open { nothing, data };

    // A letter and its number in `width` digits at least.
    void word(char letter, const PlotNumber& n, int width) {
        plot_.put_char(letter);
        plot_.text(n.padded(width));
    }
    void close_block() {
        plot_.put_char('*');
        open_ = Open::nothing;
    }

    void aperture_or_action(PlotNumber n) {
        if (!n.below(kFirstAperture)) n.add(kMaskOffset);
        word('D', n, 2);
        close_block();
    }

    void g_code(const PlotNumber& n) {
        word('G', n, 2);
        if (n.is(kSelectAperture)) return;  // left open for its D-code
        if (n.is(kComment)) {
            int c = in_.next();
            for (; c >= 0; c = in_.next()) plot_.put_char(static_cast<char>(c));
            in_.put_back(c);
        }
        close_block();
    }

    void m_code(const PlotNumber& n) {
        word('M', n, 2);
        close_block();
        if (n.is(kEndOfProgram)) stop_ = true;
    }

    // Five digits with leading zeros; a plot that leaves out trailing zeros
    // keeps its digits as written (there a leading zero counts).
    void coordinate(char axis) {
        std::string written;
        const PlotNumber n = in_.number(true, &written);
        if (trailing_zeros_left_out_) {
            plot_.put_char(axis);
            plot_.text(written.empty() || written == "-" ? "0" : written);
        } else {
            word(axis, n, 5);
        }
        open_ = Open::data;
    }

    void copy(char c) {
        plot_.put_char(c);
        open_ = Open::data;
    }

    // A "%" parameter block is copied as it stands, up to its closing "%",
    // but for an aperture definition from D10 up, which is renumbered as its
    // selections are (%ADD10 becomes %ADD110), and a format statement, which
    // says whether the coordinates leave out their trailing zeros (%FST).
    void parameter_block() {
        end_block();
        plot_.put_char(kParameter);
        std::string head;  // the first characters of each parameter
        for (;;) {
            int c = in_.next();
            if (c == BlockReader::kPlotEnd) {
                in_.put_back(c);
                return;
            }
            plot_.put_char(c == BlockReader::kBlockEnd ? '*' : static_cast<char>(c));
            if (c == kParameter) return;
            if (c == BlockReader::kBlockEnd) {
                head.clear();
                continue;
            }
            if (head.size() >= kParameterHead.size()) continue;
            head.push_back(static_cast<char>(c));
            if (head == kDefinition) {
                PlotNumber code = in_.number(false);
                if (!code.below(kFirstAperture)) code.add(kMaskOffset);
                plot_.text(code.padded(2));
            }
            if (head.size() == kParameterHead.size() && head.compare(0, 2, "FS") == 0)
                trailing_zeros_left_out_ = head[2] == 'T';
        }
    }

    // A block that wrote a coordinate without a D-code to close it is closed
    // here, so that it does not run into the next block.
    void end_block() {
        if (open_ == Open::data) close_block();
    }

    BlockReader in_;
    DosTextWriter& plot_;
    Open open_ = Open::nothing;
    bool stop_ = false;
    bool trailing_zeros_left_out_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(2), kUsage);
    con.ask_overwrite(2);
    DosTextReader& in = con.open_text(1);
    DosTextWriter& plot = con.create_text(2);
    con.working();
    con.finish(MaskRewrite(in, plot).run());
}
