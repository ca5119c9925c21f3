// A small stroke font of the printable ASCII characters, so that the texts
// of a board look the same in every picture and every viewer.
//
// A character is a few polylines on a grid: X 0 to 4 in a cell 6 wide, the
// baseline at Y 0, capitals 6 high, descenders down to -2. A text of
// horizontal size H and vertical size V has cells H mils wide and capitals
// V mils high.
#pragma once

#include <cstddef>
#include <string_view>

namespace boardkit {

constexpr int kFontCell = 6;    // grid units a character advances
constexpr int kFontHeight = 6;  // grid units of a capital
constexpr unsigned char kFirstGlyph = 0x20, kLastGlyph = 0x7E;  // space to '~'
constexpr int kGlyphCount = kLastGlyph - kFirstGlyph + 1;

// The character drawn for `c`: itself when printable, '?' otherwise.
inline unsigned char drawn_character(unsigned char c) { return c < kFirstGlyph || c > kLastGlyph ? '?' : c; }

struct FontPoint {
    int x = 0, y = 0;
};

// The strokes of character `c` as pairs of digits "xy" (y counted from two
// below the baseline), strokes parted by a blank. Characters outside the
// printable range are drawn as '?'.
std::string_view glyph_strokes(unsigned char c);

// Where a text stands: its first cell's lower left corner, its sizes in
// mils, and how many quarter turns counter-clockwise it is turned about
// that corner. A mirrored text (a bottom-layer text seen from the top)
// fills the same box as it would unmirrored, its strokes mirrored across the
// box: its last glyph first, each back to front, as KiCad mirrors a text.
struct TextPlace {
    int x = 0, y = 0;
    int size_h = 0, size_v = 0;
    int quarter_turns = 0;
    bool mirrored = false;
};

// The line width that suits a text of vertical size `size_v`.
inline int stroke_width(int size_v) { return size_v / 8 > 1 ? size_v / 8 : 1; }

// The width of a text's box: its cells, but the last one's blank side.
inline int text_box_width(std::size_t characters, int size_h) {
    if (characters == 0) return 0;
    const long units = static_cast<long>(characters - 1) * kFontCell + (kFontCell - 2);
    return static_cast<int>((2 * units * size_h + kFontCell) / (2 * kFontCell));
}

// Calls stroke(points, count) for each polyline of `text` at `place`, the
// points in board mils, rounded to whole mils.
template <class Stroke>
void for_each_stroke(std::string_view text, const TextPlace& place, Stroke&& stroke) {
    constexpr std::size_t kMostPoints = 16;
    FontPoint points[kMostPoints];
    const int turns = place.quarter_turns & 3;
    const long box = text_box_width(text.size(), place.size_h);
    // Grid units to mils, rounded to the nearest mil: a glyph's digit to its
    // mils within the cell, and (a cell being a whole size_h when it is not
    // negative) a cell's start added.
    auto across = [&](long gx) { return (2 * gx * place.size_h + kFontCell) / (2 * kFontCell); };
    auto up = [&](long gy) {
        return gy >= 0 ? (2 * gy * place.size_v + kFontHeight) / (2 * kFontHeight)
                       : -((-2 * gy * place.size_v + kFontHeight) / (2 * kFontHeight));
    };
    long across_digit[10], up_digit[10];
    for (int d = 0; d < 10; ++d) across_digit[d] = across(d), up_digit[d] = up(d - 2);
    const bool whole_cells = place.size_h >= 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view g = glyph_strokes(static_cast<unsigned char>(text[i]));
        const long cell = static_cast<long>(i) * kFontCell;
        std::size_t n = 0;
        for (std::size_t k = 0; k <= g.size(); ++k) {
            if (k == g.size() || g[k] == ' ') {
                if (n > 0) stroke(static_cast<const FontPoint*>(points), n);
                n = 0;
                continue;
            }
            const int digit_x = g[k] - '0', digit_y = g[k + 1] - '0';
            ++k;
            const long dx = whole_cells ? static_cast<long>(i) * place.size_h + across_digit[digit_x]
                                        : across(cell + digit_x);
            const long dy = up_digit[digit_y];
            // Mirrored across the box in the text's own frame, then turned.
            const long mx = place.mirrored ? box - dx : dx;
            long x = mx, y = dy;
            if (turns == 1) x = -dy, y = mx;
            if (turns == 2) x = -mx, y = -dy;
            if (turns == 3) x = dy, y = -mx;
            if (n < kMostPoints) points[n++] = {static_cast<int>(place.x + x), static_cast<int>(place.y + y)};
        }
    }
}

}  // namespace boardkit
