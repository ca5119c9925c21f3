/*
 * Turns the text of an aperture list into a map from D-code number to shape and size.
 * read_aperture_list() takes the lines one by one and hands each to read_line(), which tries one
 * dialect and, if that does not recognise the line, the other. LineReader holds the grammar of
 * both, on top of LineScanner, which keeps the position in the line. Once a dialect has recognised
 * a line, an error in it is a fault whose text reaches the caller with the line's number, and the
 * first such line ends the reading.
 */
#include "boardkit/photoplot/aperture_list.h"

#include <cstdlib>
#include <string_view>

namespace boardkit {

namespace {

constexpr long kHeaderLines = 5;  // the CAD's list opens with them
constexpr double kLargestSize = 100.0;  // inches; nothing on a board is larger
constexpr std::size_t kLongestNumber = 20;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// How a line reads: no aperture at all (a header line, if it stands among
// the first five), an aperture, or an aperture line with a fault.
enum class Reading { not_aperture, aperture, fault };

class LineScanner {
public:
    explicit LineScanner(std::string_view line) : line_(line) {}

    void skip_blanks() {
        while (at_ < line_.size() && is_blank(line_[at_])) ++at_;
    }
    bool at_end() const { return at_ == line_.size(); }
    char peek() const { return at_end() ? '\0' : line_[at_]; }
    // At the end peek() gives '\0', which a take('\0') would match and step past the line: a
    // caller that takes what it peeked must test at_end() first, as cad_line() does.
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }
    // Digits with an optional decimal point, as the lists write sizes.
    bool number(std::string_view& text) {
        const std::size_t start = at_;
        std::size_t digits = 0;
        for (; !at_end() && is_digit(line_[at_]); ++at_) ++digits;
        if (take('.'))
            for (; !at_end() && is_digit(line_[at_]); ++at_) ++digits;
        text = line_.substr(start, at_ - start);
        // A lone point is no number, but "5." and ".5" are. No sign or exponent is taken, so a
        // size cannot be negative.
        return digits > 0;
    }
    // A run of characters up to the next blank.
    std::string_view word() {
        const std::size_t start = at_;
        while (!at_end() && !is_blank(line_[at_])) ++at_;
        return line_.substr(start, at_ - start);
    }

private:
    std::string_view line_;
    std::size_t at_ = 0;
};

// Reads one line in one dialect, then is done, as the scanner never goes back. Results go out
// through the references; after a fault the aperture and code may be half filled.
class LineReader {
public:
    LineReader(std::string_view line, Aperture& a, unsigned& code, std::string& fault)
        : s_(line), a_(a), code_(code), fault_(fault) {}

    // "size 1, size 2, shape, code", anything after the code ignored.
    Reading cad_line() {
        std::string_view size1, size2;
        s_.skip_blanks();
        if (!s_.number(size1)) return Reading::not_aperture;
        s_.skip_blanks();
        // This comma settles the dialect: before it the line may still be a header or TOLUV's,
        // after it every error is a fault.
        if (!s_.take(',')) return Reading::not_aperture;
        s_.skip_blanks();
        if (!s_.number(size2) || (s_.skip_blanks(), !s_.take(',')))
            return fail("size 2 is not a number followed by a comma");
        s_.skip_blanks();
        const char letter = s_.peek();
        if (s_.at_end() || !s_.take(letter) || (s_.skip_blanks(), !s_.take(',')))
            return fail("the shape is not one letter followed by a comma");
        s_.skip_blanks();
        // The code runs to the next blank, so "D11," is refused whole, while text after a blank is
        // ignored.
        if (!read_code(s_.word())) return Reading::fault;
        if (!shape_of_letter(letter)) return Reading::fault;
        // X goes first: "0.050, 0.080, R, D11" gives x = 0.080 and y = 0.050, the same as TOLUV's
        // "D11  Re 0.080 0.050".
        return sizes(size2, size1);
    }

    // "code  shape size A [size B] ".
    Reading toluv_line() {
        s_.skip_blanks();
        const std::string_view code = s_.word();
        // D and one digit claim the line, so "D1x" is a fault, while a header word such as "Date"
        // stays not_aperture.
        if (code.size() < 2 || code[0] != 'D' || !is_digit(code[1])) return Reading::not_aperture;
        if (!read_code(code)) return Reading::fault;
        s_.skip_blanks();
        if (!shape_of_name(s_.word())) return Reading::fault;
        std::string_view size_a, size_b;
        s_.skip_blanks();
        if (!s_.number(size_a) || !(s_.at_end() || is_blank(s_.peek())))
            return fail("size A is not a number");
        s_.skip_blanks();
        if (!s_.at_end() && (!s_.number(size_b) || !(s_.at_end() || is_blank(s_.peek()))))
            return fail("size B is not a number");
        s_.skip_blanks();
        if (!s_.at_end()) return fail("more than two sizes");
        return sizes(size_a, size_b.empty() ? size_a : size_b);
    }

private:
    bool faulted(std::string text) {
        fault_ = std::move(text);
        return false;
    }
    Reading fail(std::string text) {
        faulted(std::move(text));
        return Reading::fault;
    }

    bool read_code(std::string_view word) {
        unsigned long n = 0;
        bool digits = word.size() > 1 && word[0] == 'D';
        for (std::size_t i = 1; digits && i < word.size(); ++i) {
            // n is tested before the new digit is added, so it cannot overflow: five digits reach
            // 99999 at most, and a sixth that finds n above 9999 ends the loop. Leading zeros do
            // no harm: D0011 is 11.
            digits = is_digit(word[i]) && n <= kLastApertureCode;
            n = n * 10 + static_cast<unsigned long>(word[i] - '0');
        }
        if (!digits) return faulted("the code \"" + std::string(word) + "\" is not D and a number");
        if (n < kFirstApertureCode || n > kLastApertureCode)
            return faulted("the code " + std::string(word) + " is not an aperture code (D10 to D9999)");
        code_ = static_cast<unsigned>(n);
        return true;
    }

    bool shape_of_letter(char letter) {
        switch (letter) {
            case 'C':
            case 'L': a_.shape = ApertureShape::round; return true;
            case 'R': a_.shape = ApertureShape::rectangle; return true;
            case 'O':
            case 'E': a_.shape = ApertureShape::obround; return true;
            default: return faulted(std::string("unknown shape ") + letter + " (C, R, O, L or E)");
        }
    }

    bool shape_of_name(std::string_view name) {
        if (name == "Ci" || name == "Li") {
            a_.shape = ApertureShape::round;
        } else if (name == "Re") {
            a_.shape = ApertureShape::rectangle;
        } else if (name == "Ov" || name == "El") {
            a_.shape = ApertureShape::obround;
        } else {
            return faulted("unknown shape \"" + std::string(name) + "\" (Ci, Re, Ov, Li or El)");
        }
        return true;
    }

    // The shape must be set before this call, since the zero test depends on it: a round aperture
    // of size 0 passes, a rectangle with one side 0 does not.
    Reading sizes(std::string_view x, std::string_view y) {
        if (!size(x, a_.x) || !size(y, a_.y)) return Reading::fault;
        if (a_.shape != ApertureShape::round && (a_.x == 0 || a_.y == 0))
            return fail("a rectangle or obround of size zero");
        return Reading::aperture;
    }

    bool size(std::string_view text, double& inches) {
        if (text.size() > kLongestNumber) return faulted("the size " + std::string(text) + " is too long");
        // strtod needs a terminated string, which a view into the line is not, hence the copy.
        inches = std::strtod(std::string(text).c_str(), nullptr);
        if (inches > kLargestSize) return faulted("the size " + std::string(text) + " is larger than 100 inches");
        return true;
    }

    LineScanner s_;
    Aperture& a_;
    unsigned& code_;
    std::string& fault_;
};

bool only_blanks(const std::string& line) {
    for (char c : line)
        if (!is_blank(c)) return false;
    return true;
}

Reading read_line(const std::string& line, Aperture& a, unsigned& code, std::string& fault) {
    Reading r = LineReader(line, a, code, fault).cad_line();
    // The second reader starts again at the line's beginning. Nothing is left over from the first,
    // as cad_line() answers not_aperture before it writes any result.
    if (r == Reading::not_aperture) r = LineReader(line, a, code, fault).toluv_line();
    return r;
}

// What is said of a D-code defined `times` times.
std::string defined_again(unsigned code, int times) {
    std::string text = "D";
    text += std::to_string(code);
    text += " is defined ";
    text += std::to_string(times);
    text += " times: this last definition is taken";
    return text;
}

}  // namespace

Expected<ApertureList> read_aperture_list(const char* path, const WarningSink& warn) {
    std::unique_ptr<DosTextReader> in = DosTextReader::open(path);
    if (!in) return unexpected(path, "cannot open the aperture list");
    ApertureList list;
    std::string line;
    for (long number = 1;; ++number) {
        const LineRead got = read_line_within(*in, line);
        if (got == LineRead::end) break;
        if (got == LineRead::too_long) return unexpected(path, number, kPlotLineTooLong);
        if (only_blanks(line)) continue;
        Aperture a;
        a.line = number;
        unsigned code = 0;
        std::string fault;
        const Reading r = read_line(line, a, code, fault);
        // Blank lines count in `number` too, so the header must lie within the file's first five
        // lines. An aperture among them is still taken, and a fault there still ends the reading.
        if (r == Reading::not_aperture && number <= kHeaderLines) continue;
        if (r != Reading::aperture)
            return unexpected(path, number, r == Reading::fault ? fault
                                                                : "not an aperture (\"size 1, size 2, shape, code\" or "
                                                                  "\"code shape size\")");
        auto [at, added] = list.try_emplace(code, a);
        if (!added) {
            // The count is carried over before the old entry is replaced: a third definition finds
            // 2 and becomes 3.
            a.definitions = at->second.definitions + 1;
            at->second = a;
        }
    }
    // Asked before any warning goes out, so a list that could not be read whole yields the error
    // alone.
    if (in->lost_data()) return unexpected(path, "cannot read the aperture list");
    // One warning a code, however often it is repeated, in order of code and not of line.
    for (const auto& [code, a] : list)
        if (a.definitions > 1)
            warn({path, a.line, defined_again(code, a.definitions)});
    return list;
}

}  // namespace boardkit
