// TOLUV: extends the aperture list that OrCAD/PCB writes while plotting.
// Every aperture is copied, and every round, rectangular and oblong aperture
// Dnn gets a solder-mask aperture D1nn of the same shape, larger by the mask
// guard, for the mask plot that YUNDRA makes select D1nn.
#include <cctype>
#include <cstdlib>
#include <string>

#include "boardkit/console/console.h"

using namespace boardkit;

namespace {

constexpr char kTitle[] = "OrCAD/PCB Gerber Aperture List Utility 1.10\n";
constexpr char kUsage[] =
    "\nUsage: TOLUV <InFile> <OutFile> <MaskGuard>\n"
    " <InFile>    The Aperture list output by PCB during plotting\n"
    " <OutFile>   A new aperture list (LSC format), with added MASK apertures\n"
    " <MaskGuard> (mils) The desired size of the Solder Mask guard\n"
    "   *** NOTE: requires 3-digit D-code support by photoplotter ***\n";
constexpr char kGuardLine[] = "Mask Apertures will be %#.3f larger than pads\n";
constexpr char kSkipped[] = "Skipped line %ld: not an aperture\n";
constexpr char kNoAperture[] = "WARNING: no aperture found.\n";
constexpr char kDoneRunYundra[] = "\nDone. (Run YUNDRA to modify your Soldermask Gerber Files.)\n";
constexpr Ending kEnding{.report = CodeReport::none, .final_text = kDoneRunYundra};
// Closes are not reported; a failed write of the list still is.
constexpr FileTexts kInFileTexts{"\nUnable to open InFile [%s]", nullptr};
constexpr FileTexts kOutFileTexts{"\nUnable to open OutFile [%s]", nullptr};

constexpr int kHeaderLines = 5;
constexpr char kMaskCodeWithCopy[] = "D110";

// One line of the list: two sizes in inches, the shape letter, the D-code.
struct Aperture {
    float size1 = 0, size2 = 0;
    char shape = 0;
    std::string code;
};

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

class LineScanner {
public:
    explicit LineScanner(const std::string& line) : line_(line) {}

    void skip_blanks() {
        while (at_ < line_.size() && is_blank(line_[at_])) ++at_;
    }
    // A decimal number (sign, digits with an optional point, an optional
    // exponent), rounded to single precision.
    bool number(float& value) {
        const std::size_t start = at_;
        if (at_ < line_.size() && (line_[at_] == '+' || line_[at_] == '-')) ++at_;
        const std::size_t digits = digit_run();
        std::size_t fraction = 0;
        if (at_ < line_.size() && line_[at_] == '.') {
            ++at_;
            fraction = digit_run();
        }
        if (digits + fraction == 0) return false;
        if (at_ < line_.size() && (line_[at_] == 'e' || line_[at_] == 'E')) {
            std::size_t mark = at_++;
            if (at_ < line_.size() && (line_[at_] == '+' || line_[at_] == '-')) ++at_;
            if (digit_run() == 0) at_ = mark;  // an "e" without digits is not part of the number
        }
        value = std::strtof(line_.substr(start, at_ - start).c_str(), nullptr);
        return true;
    }
    bool comma() { return at_ < line_.size() && line_[at_++] == ','; }
    bool character(char& c) {
        if (at_ == line_.size()) return false;
        c = line_[at_++];
        return true;
    }
    // A run of non-blank characters; the rest of the line is ignored.
    bool word(std::string& w) {
        const std::size_t start = at_;
        while (at_ < line_.size() && !is_blank(line_[at_])) ++at_;
        w = line_.substr(start, at_ - start);
        return !w.empty();
    }
    bool only_blanks() {
        skip_blanks();
        return at_ == line_.size();
    }

private:
    std::size_t digit_run() {
        const std::size_t start = at_;
        while (at_ < line_.size() && is_digit(line_[at_])) ++at_;
        return at_ - start;
    }
    const std::string& line_;
    std::size_t at_ = 0;
};

// "size 1, size 2, shape, code": each number directly followed by its comma,
// blanks allowed before each field.
bool split_aperture(const std::string& line, Aperture& a) {
    LineScanner s(line);
    s.skip_blanks();
    if (!s.number(a.size1) || !s.comma()) return false;
    s.skip_blanks();
    if (!s.number(a.size2) || !s.comma()) return false;
    s.skip_blanks();
    if (!s.character(a.shape) || !s.comma()) return false;
    s.skip_blanks();
    return s.word(a.code);
}

// The shape name written to the list: the letter and one more character.
std::string shape_name(char shape) {
    switch (shape) {
        case 'C': return "Ci";
        case 'R': return "Re";
        case 'O': return "Ov";
        case 'L': return "Li";
        case 'E': return "El";
        default: return std::string(1, shape) + " ";
    }
}

bool gets_mask_aperture(char shape) { return shape == 'R' || shape == 'C' || shape == 'O'; }

// D10 becomes D110: the digit 1 after the first character.
std::string mask_code(const std::string& code) { return code.substr(0, 1) + "1" + code.substr(1); }

// The code, the shape name, size A, and size B only when it differs.
void write_aperture_line(DosTextWriter& list, const std::string& code, const std::string& shape, float size_a,
                         float size_b) {
    list.text(code);
    list.text("  ");
    list.text(shape);
    list.text(" ");
    list.text(format("%#.3f ", static_cast<double>(size_a)));
    if (size_b != size_a) list.text(format("%#.3f ", static_cast<double>(size_b)));
    list.put_char('\n');
}

int extend_aperture_list(DosTextReader& in, DosTextWriter& list, float guard) {
    std::string line;
    long number = 0;
    for (; number < kHeaderLines && in.read_line(line); ++number) {
    }
    bool found = false;
    while (in.read_line(line)) {
        ++number;
        Aperture a;
        if (!split_aperture(line, a)) {
            if (!LineScanner(line).only_blanks()) screen().format(kSkipped, number);
            continue;
        }
        found = true;
        const std::string shape = shape_name(a.shape);
        // The list holds size 2 first.
        write_aperture_line(list, a.code, shape, a.size2, a.size1);
        const std::string mask = mask_code(a.code);
        if (mask == kMaskCodeWithCopy) write_aperture_line(list, mask, shape, a.size2, a.size1);
        if (gets_mask_aperture(a.shape)) {
            const float size2 = a.size2 + guard;
            const float size1 = a.size1 + guard;
            write_aperture_line(list, mask, shape, size2, size1);
        }
    }
    // A list cut at a line too long to read is not a list without apertures.
    if (int r = line_too_long(in)) return r;
    if (!found) screen().text(kNoAperture);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Console con(kTitle, kEnding);
    con.require_args(argc, argv, exactly(3), kUsage);
    con.ask_overwrite(2);
    // Mils to inches, held in single precision; no range, no digits gives 0.
    const int guard_mils = number_argument(con.arg(3)).value_or(0);
    const float guard = static_cast<float>(guard_mils * 0.001);
    screen().format(kGuardLine, static_cast<double>(guard));
    DosTextReader& in = con.open_text(1, kInFileTexts);
    DosTextWriter& list = con.create_text(2, kOutFileTexts);
    con.working();
    con.finish(extend_aperture_list(in, list, guard));
}
