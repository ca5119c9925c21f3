#include "boardkit/photoplot/gerber_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "boardkit/format/decimal_text.h"
#include "boardkit/photoplot/plot_number.h"

namespace boardkit {

namespace {

constexpr int kFirstDrawnCode = 10;  // D10: codes below are operations
constexpr std::size_t kLongestBlock = 64;  // a point or a selection: "X-21474836470Y-21474836470D01*\n"

// A coordinate in mils in units of the 2.4 format, tenths of a mil: the
// mils' digits and a 0 (a board's mils are below 100,000, the digits'
// quick case), 0 alone.
char* units(char* at, int mils) {
    if (mils == 0) return *at = '0', at + 1;
    at = decimal::put_signed(at, mils);
    return *at = '0', at + 1;
}

// A size in mils as the set writes it: decimal inches, a negative one as 0.
std::string size_text(int mils) {
    char s[24];
    return {s, decimal_inches(s, std::max(mils, 0))};
}

}  // namespace

std::string gerber_string(std::string_view text, bool field) {
    std::string s;
    s.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F || c == '*' || c == '%' || c == '\\' || (field && c == ',')) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04X", u);
            s += e;
        } else {
            s += c;
        }
    }
    return s;
}

std::string gerber_format(int integer_digits, int decimals) {
    const std::string digits = std::to_string(integer_digits) + std::to_string(decimals);
    return "%FSLAX" + digits + "Y" + digits + "*%\n%MOIN*%\n";
}

std::string aperture_definition(unsigned code, ApertureShape shape, std::string_view x, std::string_view y) {
    std::string d = "%ADD" + std::to_string(code);
    d += shape == ApertureShape::round ? "C," : shape == ApertureShape::rectangle ? "R," : "O,";
    d += x;
    if (shape != ApertureShape::round) {
        d += 'X';
        d += y;
    }
    return d + "*%\n";
}

std::string gerber_attribute(std::string_view attribute, bool block) {
    std::string s = block ? "%" : "G04 #@! ";
    s += attribute;
    return s + (block ? "*%\n" : "*\n");
}

GerberWriter::GerberWriter(ByteWriter& out, bool x2_blocks, std::initializer_list<std::string_view> attributes,
                           std::string_view title)
    : out_(out), x2_blocks_(x2_blocks) {
    for (std::string_view a : attributes) attribute(a);
    out_.text(gerber_format(2, 4));
    out_.text("%LPD*%\nG01*\n");
    comment(title);
}

void GerberWriter::attribute(std::string_view a) { out_.text(gerber_attribute(a, x2_blocks_)); }

void GerberWriter::comment(std::string_view s) {
    out_.text("G04 ");
    out_.text(gerber_string(s, false));
    out_.text("*\n");
}

// Pads of a kind and the segments of a track come in runs: the aperture
// selected is looked up only when another one comes, out of line.
inline void GerberWriter::select(const DrawnAperture& a) {
    if (current_ != 0 && a.shape == current_aperture_.shape && a.x == current_aperture_.x && a.y == current_aperture_.y &&
        a.function.data() == current_aperture_.function.data() && a.function.size() == current_aperture_.function.size())
        return;
    select_another(a);
}

void GerberWriter::select_another(const DrawnAperture& a) {
    auto [at, added] = codes_.try_emplace(a, kFirstDrawnCode + static_cast<int>(codes_.size()));
    const int code = at->second;
    if (added) {
        if (!a.function.empty()) attribute(std::string("TA.AperFunction,") + std::string(a.function));
        out_.text(aperture_definition(static_cast<unsigned>(code), a.shape, size_text(a.x), size_text(a.y)));
        if (!a.function.empty()) attribute("TD");
    }
    current_aperture_ = a;
    if (code == current_) return;
    char* p = out_.room(kLongestBlock);
    *p++ = 'D';
    p = std::to_chars(p, p + 16, code).ptr;
    out_.wrote(std::copy_n("*\n", 2, p));
    current_ = code;
    at_end_of_draw_ = false;
}

// A coordinate that equals the current one is left out, as the format
// allows: a level or upright stroke, a column of pads, names one.
void GerberWriter::point(int x, int y, const char* operation) {
    char* p = out_.room(kLongestBlock);
    if (!placed_ || x != x_) {
        *p++ = 'X';
        p = units(p, x);
    }
    if (!placed_ || y != y_) {
        *p++ = 'Y';
        p = units(p, y);
    }
    std::memcpy(p, operation, 5);  // "D0n*\n"
    out_.wrote(p + 5);
    x_ = x;
    y_ = y;
    placed_ = true;
}

void GerberWriter::flash(const DrawnAperture& a, int x, int y) {
    select(a);
    point(x, y, "D03*\n");
    at_end_of_draw_ = false;
}

void GerberWriter::draw(const DrawnAperture& a, int x0, int y0, int x1, int y1) {
    select(a);
    if (!at_end_of_draw_ || x_ != x0 || y_ != y0) point(x0, y0, "D02*\n");
    point(x1, y1, "D01*\n");
    at_end_of_draw_ = true;
}

void GerberWriter::clear(bool clearing) { out_.text(clearing ? "%LPC*%\n" : "%LPD*%\n"); }

void GerberWriter::finish() {
    // A file without an aperture (a layer with nothing on it) is taken for
    // an RS-274-D plot by some readers (gerbv among them): one is defined.
    if (codes_.empty()) {
        comment("Nothing on this layer: the aperture below is never used");
        out_.text("%ADD10C,0.010*%\n");
    }
    out_.text("M02*\n");
    out_.flush();
}

}  // namespace boardkit
