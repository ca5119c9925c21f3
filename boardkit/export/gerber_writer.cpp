#include "boardkit/export/gerber_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace boardkit {

namespace {

constexpr int kUnitsPerMil = 10;  // the 2.4 format: tenths of a mil
constexpr int kFirstApertureCode = 10;  // D10: codes below are operations

char* integer(char* at, long n) { return std::to_chars(at, at + 24, n).ptr; }

}  // namespace

GerberWriter::GerberWriter(ByteWriter& out, bool x2_blocks, std::initializer_list<std::string_view> attributes)
    : out_(out), buffer_(new char[kStreamBufferSize + kLongestBlock]), x2_blocks_(x2_blocks) {
    for (std::string_view a : attributes) attribute(a);
    text("%FSLAX24Y24*%\n%MOIN*%\n%LPD*%\nG01*\n");
}

void GerberWriter::hand_over() {
    out_.write(buffer_.get(), kStreamBufferSize);
    used_ -= kStreamBufferSize;
    std::memmove(buffer_.get(), buffer_.get() + kStreamBufferSize, used_);
}

void GerberWriter::text(std::string_view s) {
    while (!s.empty()) {
        char* at = room();
        const std::size_t n = std::min(s.size(), kLongestBlock);
        std::memcpy(at, s.data(), n);
        put(at + n);
        s.remove_prefix(n);
    }
}

void GerberWriter::attribute(std::string_view a) {
    text(x2_blocks_ ? "%" : "G04 #@! ");
    text(a);
    text(x2_blocks_ ? "*%\n" : "*\n");
}

void GerberWriter::comment(std::string_view s) {
    text("G04 ");
    text(s);
    text("*\n");
}

void GerberWriter::select(const Aperture& a) {
    // Pads of a kind and the segments of a track come in runs: the aperture
    // selected is looked up only when another one comes.
    if (current_ != 0 && a.shape == current_aperture_.shape && a.x == current_aperture_.x && a.y == current_aperture_.y &&
        a.function.data() == current_aperture_.function.data() && a.function.size() == current_aperture_.function.size())
        return;
    auto [at, added] = codes_.try_emplace(a, kFirstApertureCode + static_cast<int>(codes_.size()));
    const int code = at->second;
    if (added) {
        if (!a.function.empty()) {
            attribute(std::string("TA.AperFunction,") + std::string(a.function));
        }
        char line[96];
        char* p = line;
        p = std::to_chars(std::copy_n("%ADD", 4, p), line + sizeof line, code).ptr;
        *p++ = a.shape == ApertureShape::circle ? 'C' : a.shape == ApertureShape::rectangle ? 'R' : 'O';
        *p++ = ',';
        p = decimal_inches(p, a.x < 0 ? 0 : a.x);
        if (a.shape != ApertureShape::circle) {
            *p++ = 'X';
            p = decimal_inches(p, a.y < 0 ? 0 : a.y);
        }
        p = std::copy_n("*%\n", 3, p);
        text({line, static_cast<std::size_t>(p - line)});
        if (!a.function.empty()) attribute("TD");
    }
    current_aperture_ = a;
    if (code == current_) return;
    char* p = room();
    *p++ = 'D';
    p = std::to_chars(p, p + 16, code).ptr;
    put(std::copy_n("*\n", 2, p));
    current_ = code;
    at_end_of_draw_ = false;
}

// A coordinate that equals the current one is left out, as the format
// allows: a level or upright stroke, a column of pads, names one.
void GerberWriter::point(int x, int y, const char* operation) {
    char* p = room();
    if (!placed_ || x != x_) {
        *p++ = 'X';
        p = integer(p, static_cast<long>(x) * kUnitsPerMil);
    }
    if (!placed_ || y != y_) {
        *p++ = 'Y';
        p = integer(p, static_cast<long>(y) * kUnitsPerMil);
    }
    put(std::copy_n(operation, 5, p));  // "D0n*\n"
    x_ = x;
    y_ = y;
    placed_ = true;
}

void GerberWriter::flash(const Aperture& a, int x, int y) {
    select(a);
    point(x, y, "D03*\n");
    at_end_of_draw_ = false;
}

void GerberWriter::draw(const Aperture& a, int x0, int y0, int x1, int y1) {
    select(a);
    if (!at_end_of_draw_ || x_ != x0 || y_ != y0) point(x0, y0, "D02*\n");
    point(x1, y1, "D01*\n");
    at_end_of_draw_ = true;
}

void GerberWriter::finish() {
    // A file without an aperture (a layer with nothing on it) is taken for
    // an RS-274-D plot by some readers (gerbv among them): one is defined.
    if (codes_.empty()) {
        comment("Nothing on this layer: the aperture below is never used");
        text("%ADD10C,0.010*%\n");
    }
    text("M02*\n");
    out_.write(buffer_.get(), used_);
    used_ = 0;
}

}  // namespace boardkit
