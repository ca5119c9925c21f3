/*
 * Measures everything to be drawn, sizes the sheet from that, then streams an SVG in one pass.
 * Pads come first, then the dashed boxes, then the names, because SVG paints later elements over
 * earlier ones. Board y grows upwards and SVG y downwards, so every y is negated on its way out.
 */
#include "boardkit/export/assembly_drawing.h"

#include <algorithm>
#include <cstdio>

#include "boardkit/export/board_svg.h"
#include "boardkit/format/decimal_text.h"
#include "boardkit/export/set_drawing.h"
#include "boardkit/model/name_place.h"

namespace boardkit {

namespace {

constexpr int kMargin = 150;      // mils around the board
constexpr int kBoxGap = 8;        // mils between a module's pads and its box
constexpr int kFontPerHeight = 7; // a name's capitals are 7/10 of its font's size
constexpr char kPadColour[] = "#b8b8b8", kBoxColour[] = "#606060", kReferenceColour[] = "#000000",
               kValueColour[] = "#1f4f9f";

// Every module's pads and names, with the board's closed outline.
Extent drawn_extent(const BoardModel& board, const BoardNames& names) {
    Extent box = outline_extent(board).value_or(Extent{});
    for (std::size_t i = 0; i < board.modules.size(); ++i) {
        const ModelModule& m = board.modules[i];
        const PadExtent e = pad_extent(m);
        box.add(e.x0, e.y0), box.add(e.x1, e.y1);
        for (std::size_t n = 0; n < std::min<std::size_t>(m.names.size(), 2); ++n) {
            const NameBox b = name_box(names.at(i, n), m.names[n].text.size());
            box.add(b.x0, b.y0, names.at(i, n).height), box.add(b.x1, b.y1, names.at(i, n).height);
        }
    }
    // With nothing to draw the extent becomes the origin alone, and the margins still give a sheet
    // of 300 by 300 mils.
    if (!box.any) box.add(0, 0);
    return box;
}

// `n` after `name` ("<rect x=\"" then the number, the attribute's quote
// left to the next piece).
void number(TextBlocks& t, std::string_view name, long n) {
    t.text(name);
    t.wrote(decimal::put_signed(t.room(decimal::kLongestSigned), n));
}

// The height's quote is left open: pad() goes on with the corner radius, and a module's box closes
// the element itself.
void rect(TextBlocks& t, long x, long y, long w, long h) {
    number(t, "<rect x=\"", x), number(t, "\" y=\"", y), number(t, "\" width=\"", w), number(t, "\" height=\"", h);
}

// Negative sizes count as 0. A round pad with unequal sides is drawn as an oblong: 100 by 60 gets
// corners of radius 30, half the shorter side. The remaining shapes get radius 0, a plain
// rectangle.
void pad(TextBlocks& t, const ModelPad& p) {
    const long w = std::max(p.size_x, 0), h = std::max(p.size_y, 0);
    const bool round = p.shape == PadShape::round && w == h;
    const bool oblong = p.shape == PadShape::obround || (p.shape == PadShape::round && w != h);
    if (round) {
        number(t, "<circle cx=\"", p.x), number(t, "\" cy=\"", -p.y), number(t, "\" r=\"", w / 2);
    } else {
        rect(t, p.x - w / 2, -p.y - h / 2, w, h);
        number(t, "\" rx=\"", oblong ? std::min(w, h) / 2 : 0);
    }
    t.text("\"/>\n");
}

// Name `n` (0 the reference, 1 the value) of `m`, centred on its place `at`.
void name(TextBlocks& t, ByteWriter& out, const ModelModule& m, std::size_t n, const NamePlace& at) {
    char s[160];
    // SVG's y is the text's baseline, so half the height is added to centre the capitals: height
    // 60 at y 1000 puts the baseline at -970 and the font size at 600 / 7 = 85.
    std::snprintf(s, sizeof s, "<text x=\"%d\" y=\"%d\" font-size=\"%d\" fill=\"%s\">", at.x, -at.y + at.height / 2,
                  at.height * 10 / kFontPerHeight, n == 0 ? kReferenceColour : kValueColour);
    t.text(std::string_view(s));
    // The name's text goes straight to `out`, so the tag still held in the blocks must be written
    // before it.
    t.flush();
    write_xml_text(out, m.names[n].text);
    t.text("</text>\n");
}

}  // namespace

void write_assembly_drawing(const BoardModel& board, const BoardNames& names, ByteWriter& out) {
    const Extent box = drawn_extent(board, names);
    // Left, top, width and height. The top comes from the largest board y: an extent from 0,0 to
    // 4000,3000 gives -150, -3150, 4300, 3300.
    const long sheet[4] = {box.x0 - kMargin, -box.y1 - kMargin, box.x1 - box.x0 + 2 * kMargin,
                           box.y1 - box.y0 + 2 * kMargin};
    TextBlocks t(out);
    svg_head(t, out, sheet, "Assembly drawing of ", board);
    svg_outline(t, board);
    t.text("<g fill=\"");
    t.text(kPadColour);
    t.text("\">\n");
    for (const ModelModule& m : board.modules)
        for (const ModelPad& p : m.pads) pad(t, p);
    t.text("</g>\n<g fill=\"none\" stroke=\"");
    t.text(kBoxColour);
    t.text("\" stroke-width=\"4\" stroke-dasharray=\"16 10\">\n");
    for (const ModelModule& m : board.modules) {
        const PadExtent e = pad_extent(m);
        rect(t, e.x0 - kBoxGap, -e.y1 - kBoxGap, e.x1 - e.x0 + 2 * kBoxGap, e.y1 - e.y0 + 2 * kBoxGap);
        t.text("\"/>\n");
    }
    t.text("</g>\n<g font-family=\"sans-serif\" text-anchor=\"middle\">\n");
    for (std::size_t i = 0; i < board.modules.size(); ++i) {
        const ModelModule& m = board.modules[i];
        // `names` is indexed by module and name number, so it must have been placed for this same
        // board. Only the first two names are drawn, as drawn_extent() measures them.
        for (std::size_t n = 0; n < std::min<std::size_t>(m.names.size(), 2); ++n)
            if (!m.names[n].text.empty()) name(t, out, m, n, names.at(i, n));
    }
    t.text("</g>\n</svg>\n");
}

}  // namespace boardkit
