#include "boardkit/photoplot/rs274x.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "boardkit/format/failure.h"
#include "boardkit/photoplot/gerber_writer.h"
#include "boardkit/photoplot/plot_number.h"

namespace boardkit {

namespace {

constexpr long kLargestCoordinate = 99999;  // 2.3 digits: 99.999 inches
constexpr std::size_t kLongestNumber = 12;
constexpr int kDecimals = 3;
constexpr std::size_t kLongestBlock = 3 + 4 * (1 + 24) + 3 + 2;  // G01, X Y I J, D03, "*\n"

// The words of a data block: G, D, M, X, Y, I, J, N and their numbers.
struct Block {
    int interpolation = -1;  // G01, G02, G03, or none
    int standalone_g = -1;   // G74, G75, G36, G37: a block of their own
    long d = -1;
    bool x = false, y = false, i = false, j = false;
    long xv = 0, yv = 0, iv = 0, jv = 0;
    std::string_view xd, yd, id, jd;  // their significant digits as the plot writes them
    bool ends_plot = false;
};

// A blank, which means nothing inside a data block.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The characters of a plot as a DOS text file gives them (CRs dropped,
// Ctrl-Z ends it), read a large chunk at a time: a plot of a million
// flashes is read in the time it takes to copy it.
class PlotBytes {
public:
    explicit PlotBytes(const std::string& path) : buffer_(new unsigned char[kChunk]) {
        fd_ = open_input(path.c_str());
    }
    ~PlotBytes() {
        if (fd_ >= 0) ::close(fd_);
    }
    PlotBytes(const PlotBytes&) = delete;
    PlotBytes& operator=(const PlotBytes&) = delete;

    bool is_open() const { return fd_ >= 0; }
    bool read_failed() const { return read_failed_; }

    // The next character, -1 at the end.
    int next() {
        for (;;) {
            if (at_ == end_ && !refill()) return -1;
            const int c = buffer_[at_++];
            if (c != '\r') return c;
        }
    }

    // The next character that is no CR, line break or blank, -1 at the
    // end; `line_breaks` counts the line breaks passed over.
    int next_after_blanks(long& line_breaks) {
        for (;;) {
            if (at_ == end_ && !refill()) return -1;
            const int c = buffer_[at_++];
            if (c == '\n') ++line_breaks;
            else if (c != '\r' && c != ' ' && c != '\t') return c;
        }
    }

    // The block whose first character next() gave last, up to its "*", as
    // it stands in the chunk read; false (nothing taken) when the chunk
    // ends first or the block holds a line break, a blank or a "%".
    bool rest_of_block(std::string_view& block) {
        const unsigned char* first = buffer_.get() + at_ - 1;
        const unsigned char* end = buffer_.get() + end_;
        const unsigned char* p = first;
        // Eight characters at a look while none lies below "+": the "*"
        // and every character that keeps a block from standing whole do.
        constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
        for (std::uint64_t w; std::endian::native == std::endian::little && end - p >= 8; p += 8) {
            std::memcpy(&w, p, 8);
            if (const std::uint64_t below = (w - kOnes * '+') & ~w & kHighs) {
                p += std::countr_zero(below) / 8;  // the first one: the flags above it may be false
                break;
            }
        }
        for (; p != end; ++p) {
            if (!kEndsFastBlock[*p]) continue;
            if (*p != '*') return false;
            block = std::string_view(reinterpret_cast<const char*>(first), static_cast<std::size_t>(p - first));
            at_ = static_cast<std::size_t>(p + 1 - buffer_.get());
            return true;
        }
        return false;
    }

private:
    // The "*" that ends a block, and what keeps a block from being taken
    // as it stands in the chunk.
    static constexpr std::array<bool, 256> kEndsFastBlock = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : {'*', '\n', '\r', ' ', '\t', '%'}) t[c] = true;
        return t;
    }();
    static constexpr std::size_t kChunk = 1 << 20;
    bool refill() {
        at_ = 0;
        end_ = read_plot_chunk(fd_, reinterpret_cast<char*>(buffer_.get()), kChunk, ended_, read_failed_);
        return end_ != 0;
    }

    std::unique_ptr<unsigned char[]> buffer_;
    int fd_ = -1;
    std::size_t at_ = 0, end_ = 0;
    bool ended_ = false, read_failed_ = false;
};

class PlotPass {
public:
    PlotPass(const std::string& path, const ApertureList& list, ToolSizes* tools)
        : path_(path), list_(list), tools_(tools) {}

    // Reads the whole plot and writes its body to `out`.
    void run(ParkedBody& out) {
        out_ = &out;
        in_ = std::make_unique<PlotBytes>(path_);
        if (!in_->is_open()) throw Failure("cannot open " + path_);
        std::string_view block;
        for (;;) {
            const int got = read_block(block);
            if (got == kEnded) break;
            if (got == kParameter ? parameters(block) : data_block(block)) break;
        }
        if (in_->read_failed()) throw Failure("cannot read " + path_);
    }

    const ApertureSelections& selected() const { return selected_; }

private:
    static constexpr int kEnded = 0, kData = 1, kParameter = 2;

    [[noreturn]] void fail(const std::string& text) const { throw Failure(at_line(path_, block_line_, text)); }

    int next() {
        const int c = in_->next();
        if (c == '\n') ++line_;
        return c;
    }

    // A data block up to its "*" (line breaks left out), or a parameter
    // block between its two "%" (its "*" kept).
    int read_block(std::string_view& view) {
        std::string& block = block_;
        block.clear();
        int c = in_->next_after_blanks(line_);
        if (c < 0) return kEnded;
        block_line_ = line_;
        const bool parameter = c == '%';
        block_has_no_blanks_ = !parameter && in_->rest_of_block(view);
        if (block_has_no_blanks_) return kData;
        if (parameter) c = next();
        for (;; c = next()) {
            if (c < 0) {
                if (parameter) fail("the parameter block is not closed by %");
                view = block;
                return kData;  // the end of the plot ends its last block
            }
            if (c == '\n') continue;
            if (parameter ? c == '%' : c == '*') {
                view = block;
                return parameter ? kParameter : kData;
            }
            if (!parameter && c == '%') fail("a % inside a data block");
            if (block.size() == kMaxPlotLine) fail("the block is longer than 1 MiB");
            block.push_back(static_cast<char>(c));
        }
    }

    // %FS and %MO say what the plot's numbers are; nothing else is taken.
    bool parameters(std::string_view text) {
        std::size_t start = 0;
        for (std::size_t star; (star = text.find('*', start)) != std::string::npos; start = star + 1)
            parameter(std::string(text.substr(start, star - start)));
        if (text.find_first_not_of(" \t", start) != std::string::npos) fail("a parameter without its *");
        return false;
    }

    void parameter(const std::string& p) {
        if (p.empty() || p == "MOIN" || p == "IPPOS") return;
        if (p == "MOMM") fail("the plot is in millimetres (%MOMM): only inches are taken");
        if (p.size() == 10 && p.compare(0, 2, "FS") == 0 && (p[2] == 'L' || p[2] == 'T') && p[3] == 'A' &&
            p[4] == 'X' && p[7] == 'Y' && p.compare(5, 2, p, 8, 2) == 0 && p[5] >= '1' && p[5] <= '6' &&
            p[6] == '0' + kDecimals) {
            trailing_zeros_left_out_ = p[2] == 'T';
            digits_ = p[5] - '0' + kDecimals;
            return;
        }
        if (p.compare(0, 2, "FS") == 0) fail("the format %" + p + " is not taken (absolute inches with 3 decimals are)");
        fail("the parameter %" + p.substr(0, 2) +
             " is not taken: the plot must be RS-274-D, its apertures in the list");
    }

    // A number after its letter: digits, and a sign before a coordinate's.
    // `significant` gets the digits after the leading zeros.
    long number(std::string_view b, std::size_t& at, bool coordinate, std::string_view& significant) {
        const std::size_t word = at - 1;
        const char* p = b.data() + at;
        const char* const end = b.data() + b.size();
        bool negative = false;
        if (coordinate && p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
        const char* const first_digit = p;
        while (p != end && *p == '0') ++p;  // leading zeros
        const char* const first_significant = p;
        unsigned long digits_value = 0;  // wraps on a number too long, which is refused below
        for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p)
            digits_value = digits_value * 10 + d;
        if (static_cast<std::size_t>(p - first_significant) > kLongestNumber)
            fail("the number " + std::string(b.substr(word, 40)) + " is too long");
        at = static_cast<std::size_t>(p - b.data());
        significant = std::string_view(first_significant, static_cast<std::size_t>(p - first_significant));
        long n = static_cast<long>(digits_value);
        if (coordinate && trailing_zeros_left_out_)
            for (long digits = p - first_digit; digits < digits_; ++digits) n *= 10;
        if (coordinate && n > kLargestCoordinate)
            fail("the coordinate " + std::string(b.substr(word, at - word)) + " does not fit 2.3 inches");
        return negative ? -n : n;
    }

    void g_code(Block& k, long g, std::string_view b, std::size_t& at) {
        switch (g) {
            case 1:
            case 2:
            case 3: k.interpolation = static_cast<int>(g); return;
            case 4: at = b.size(); return;  // a comment
            case 36:
            case 37:
            case 74:
            case 75: k.standalone_g = static_cast<int>(g); return;
            case 54:  // select: the D-code says it
            case 55:  // prepare for flash: D03 says it
            case 70:  // inches: %MOIN says it
            case 90: return;  // absolute: the format says it
            case 71: fail("G71: the plot is in millimetres, only inches are taken");
            case 91: fail("G91: incremental coordinates are not taken");
            default: fail("G" + std::to_string(g) + " is not taken");
        }
    }

    // A coordinate of a move in the usual form: its sign and digits at `p`,
    // written again at `at` as FSLA writes it. Answers the end of its digits,
    // nullptr for one the full reading must look at (six or more digits
    // after the leading zeros, which it refuses).
    static const char* quick_coordinate(const char* p, const char* end, long& value, char*& at) {
        bool negative = false;
        if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
        if (end - p >= 8) {
            // The digits, their leading zeros and their value at one look;
            // the significant digits copied eight bytes at a time (the room
            // of a block has bytes to spare past them).
            unsigned n = 0;
            const unsigned digits = eight_digit_run(p, n);
            const unsigned zeros = digits < 8 ? leading_zeros(p, digits) : 0;
            if (digits < 8 && digits - zeros <= 5) {
                if (negative && n != 0) *at++ = '-';
                if (digits == zeros) *at++ = '0';
                std::uint64_t bytes;
                std::memcpy(&bytes, p, 8);
                bytes >>= 8 * zeros;
                std::memcpy(at, &bytes, 8);
                at += digits - zeros;
                value = negative ? -static_cast<long>(n) : static_cast<long>(n);
                return p + digits;
            }
        }
        while (p != end && *p == '0') ++p;  // leading zeros
        const char* const first = p;
        long n = 0;
        for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) {
            if (p - first == 5) return nullptr;  // a sixth digit: not the usual form
            n = n * 10 + d;
        }
        const std::size_t digits = static_cast<std::size_t>(p - first);
        if (negative && n != 0) *at++ = '-';
        if (digits == 0) *at++ = '0';
        std::memcpy(at, first, digits);
        at += digits;
        value = negative ? -n : n;
        return p;
    }

    // A move or flash of the usual form, "X<x>Y<y>D0n" (either coordinate
    // left out), read and written again in one pass: nearly every block of
    // a plot. False (nothing taken) for any other block, which the full
    // reading takes, and faults where it must.
    bool quick_move(std::string_view b) {
        if (trailing_zeros_left_out_) return false;
        const char* p = b.data();
        const char* const end = p + b.size();
        char* const start = out_->room(kLongestBlock);
        char* at = start;
        long x = x_, y = y_;
        if (p != end && *p == 'X') {
            *at++ = *p++;
            if (!(p = quick_coordinate(p, end, x, at))) return false;
        }
        if (p != end && *p == 'Y') {
            *at++ = *p++;
            if (!(p = quick_coordinate(p, end, y, at))) return false;
        }
        if (p == end || *p++ != 'D') return false;
        while (p != end && *p == '0') ++p;
        if (end - p != 1 || *p < '1' || *p > '3') return false;
        const int d = *p - '0';
        x_ = x;
        y_ = y;
        if (d == 3 && tools_ && aperture_ >= kToolCodeBase && !list_.count(aperture_))
            tools_->add_hole(aperture_ - kToolCodeBase, static_cast<int>(x_), static_cast<int>(y_));
        at = code(at, 'D', d);
        *at++ = '*';
        *at++ = '\n';
        out_->wrote(at);
        return true;
    }

    // Answers true at the plot's end (M00, M02, M30).
    bool data_block(std::string_view b) {
        if (b.empty()) return false;
        if (quick_move(b)) return false;
        if (b[0] == 'G' && comment(b)) return false;
        if (!block_has_no_blanks_ && std::any_of(b.begin(), b.end(), is_blank)) {  // blanks mean nothing in data
            unblanked_.assign(b);
            std::erase_if(unblanked_, is_blank);
            b = unblanked_;
        }
        Block k;
        for (std::size_t at = 0; at < b.size();) {
            const char letter = b[at++];
            const bool coordinate = letter == 'X' || letter == 'Y' || letter == 'I' || letter == 'J';
            if (!coordinate && !(at < b.size() && b[at] >= '0' && b[at] <= '9'))
                fail(std::string("unexpected ") + letter + " in the block " + std::string(b.substr(0, 40)));
            std::string_view digits;
            const long n = number(b, at, coordinate, digits);
            switch (letter) {
                case 'G': g_code(k, n, b, at); break;
                case 'D': k.d = n; break;
                case 'M':
                    if (n == 0 || n == 2 || n == 30) k.ends_plot = true;
                    else if (n != 1) fail("M" + std::to_string(n) + " is not taken");
                    break;
                case 'N': break;  // a sequence number
                case 'X': k.x = true, k.xv = n, k.xd = digits; break;
                case 'Y': k.y = true, k.yv = n, k.yd = digits; break;
                case 'I': k.i = true, k.iv = n, k.id = digits; break;
                case 'J': k.j = true, k.jv = n, k.jd = digits; break;
                default: fail(std::string("unexpected ") + letter + " in the block " + std::string(b.substr(0, 40)));
            }
        }
        emit(k);
        return k.ends_plot;
    }

    // G04 and its text, written again as "G04<text>*".
    bool comment(std::string_view b) {
        std::size_t at = 1;
        while (at < b.size() && b[at] == '0') ++at;
        if (at >= b.size() || b[at] != '4' || (at + 1 < b.size() && b[at + 1] >= '0' && b[at + 1] <= '9'))
            return false;
        text_ = "G04";
        text_.append(b.substr(at + 1));
        text_ += "*\n";
        write(text_);
        return true;
    }

    void select(long code) {
        if (code < static_cast<long>(kFirstApertureCode) || code > static_cast<long>(kLastApertureCode))
            fail("D" + std::to_string(code) + " is neither D01 to D03 nor an aperture (D10 to D9999)");
        aperture_ = static_cast<unsigned>(code);
        selected_.try_emplace(aperture_, block_line_);
        write_word('D', code);
    }

    // A letter and its number, as FSLA writes it: leading zeros left out.
    static char* word(char* at, char letter, long n) {
        *at++ = letter;
        return std::to_chars(at, at + 24, n).ptr;
    }

    // A coordinate, as FSLA writes it: its digits as the plot wrote them
    // after the leading zeros, unless trailing zeros were left out.
    char* coordinate_word(char* at, char letter, long n, std::string_view digits) const {
        if (trailing_zeros_left_out_) return word(at, letter, n);
        *at++ = letter;
        if (n < 0) *at++ = '-';
        if (digits.empty()) *at++ = '0';
        for (char c : digits) *at++ = c;
        return at;
    }

    // G01, D03: a code below 10 in two digits.
    static char* code(char* at, char letter, int n) {
        *at++ = letter;
        *at++ = '0';
        *at++ = static_cast<char>('0' + n);
        return at;
    }

    void emit(const Block& k) {
        if (k.d >= static_cast<long>(kFirstApertureCode) || k.d == 0 || (k.d > 3 && k.d < 10)) select(k.d);
        const bool operation = k.d >= 1 && k.d <= 3;
        if (k.x) x_ = k.xv;
        if (k.y) y_ = k.yv;
        if (k.d == 3 && tools_ && aperture_ >= kToolCodeBase && !list_.count(aperture_))
            tools_->add_hole(aperture_ - kToolCodeBase, static_cast<int>(x_), static_cast<int>(y_));
        if (k.standalone_g >= 0) write_word('G', k.standalone_g);
        const bool moves = k.x || k.y || k.i || k.j || operation;
        if (!moves && k.interpolation < 0) return;
        char* at = out_->room(kLongestBlock);
        if (k.interpolation >= 0) at = code(at, 'G', k.interpolation);
        if (k.x) at = coordinate_word(at, 'X', k.xv, k.xd);
        if (k.y) at = coordinate_word(at, 'Y', k.yv, k.yd);
        if (k.i) at = coordinate_word(at, 'I', k.iv, k.id);
        if (k.j) at = coordinate_word(at, 'J', k.jv, k.jd);
        if (operation) at = code(at, 'D', static_cast<int>(k.d));
        *at++ = '*';
        *at++ = '\n';
        out_->wrote(at);
    }

    void write(const std::string& t) { out_->write(t); }
    // A block of one word: "D11*", "G75*".
    void write_word(char letter, long n) {
        char* at = word(out_->room(kLongestBlock), letter, n);
        *at++ = '*';
        *at++ = '\n';
        out_->wrote(at);
    }

    const std::string& path_;
    const ApertureList& list_;
    ToolSizes* tools_;
    ParkedBody* out_ = nullptr;
    std::unique_ptr<PlotBytes> in_;
    std::string block_;  // a block that does not stand whole in the chunk read
    bool block_has_no_blanks_ = false;  // the block read stands whole in the chunk
    long line_ = 1, block_line_ = 1;
    bool trailing_zeros_left_out_ = false;
    int digits_ = 5;
    unsigned aperture_ = 0;
    long x_ = 0, y_ = 0;
    ApertureSelections selected_;
    std::string text_, unblanked_;
};

// Sizes in inches as the lists write them: at least three decimals, no
// trailing zeros beyond them (0.060, 0.0625).
std::string inches(double size) {
    char s[32];
    std::snprintf(s, sizeof s, "%.6f", size);
    std::string t = s;
    const std::size_t point = t.find('.');
    while (t.size() > point + 1 + kDecimals && t.back() == '0') t.pop_back();
    return t;
}


}  // namespace

Expected<ApertureSelections> fold_plot_body(const std::string& path, const ApertureList& list, ToolSizes* tools,
                                            ParkedBody& body) {
    // The pass stops at its first fault by throwing, deep in a block; the
    // caller is answered here.
    try {
        PlotPass plot(path, list, tools);
        plot.run(body);
        return plot.selected();
    } catch (const Failure& e) {
        return unexpected("", e.what());
    }
}

std::string rs274x_head(const std::string& file_function, const ApertureSelections& selected, const ApertureList& list) {
    std::string head = gerber_format(2, kDecimals);
    if (!file_function.empty()) head += gerber_attribute("TF.FileFunction," + file_function, true);
    for (const auto& [code, line] : selected) {
        const Aperture& a = list.at(code);
        head += aperture_definition(code, a.shape, inches(a.x), inches(a.y));
    }
    return head;
}

bool is_file_function(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ',' && c != '.' && c != '-' && c != '+') return false;
    return true;
}

}  // namespace boardkit
