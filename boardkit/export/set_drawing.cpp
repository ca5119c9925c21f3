/*
 * Building blocks that append SVG to the caller's TextBlocks. svg_head comes first and leaves the
 * svg element open, so the caller adds the content, such as svg_outline's group, and the closing
 * tag.
 */
#include "boardkit/export/set_drawing.h"

#include <cstdio>

#include "boardkit/export/board_svg.h"
#include "boardkit/format/decimal_text.h"

namespace boardkit {

void svg_number(TextBlocks& t, long n) {
    t.wrote(decimal::put_signed(t.room(decimal::kLongestSigned), n));
}

void svg_head(TextBlocks& t, ByteWriter& out, const long box[4], std::string_view title, const BoardModel& board) {
    char head[512];
    // The viewBox is in mils and the sheet in inches, so a box 2500 wide becomes 2.500in and the
    // drawing has true scale.
    std::snprintf(head, sizeof head,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                  "viewBox=\"%ld %ld %ld %ld\" width=\"%.3fin\" height=\"%.3fin\">\n"
                  "<rect x=\"%ld\" y=\"%ld\" width=\"%ld\" height=\"%ld\" fill=\"#ffffff\"/>\n<title>",
                  box[0], box[1], box[2], box[3], static_cast<double>(box[2]) / 1000, static_cast<double>(box[3]) / 1000,
                  box[0], box[1], box[2], box[3]);
    t.text(std::string_view(head));
    t.text(title);
    // The label goes straight to `out`, past the buffer, so the buffered head must be written
    // before it; `t` has to be a buffer over this same `out`.
    t.flush();
    write_xml_text(out, board.label);
    t.text("</title>\n");
}

void svg_outline(TextBlocks& t, const BoardModel& board) {
    t.text("<g fill=\"none\" stroke=\"#000000\" stroke-width=\"4\">\n");
    for (const ModelEdge& e : board.edges) {
        // Open edges are left out; with no closed one the group stays empty.
        if (!closed_edge(e.points)) continue;
        t.text("<polyline points=\"");
        for (std::size_t i = 0; i < e.points.size(); ++i) {
            if (i != 0) t.put(' ');
            svg_number(t, e.points[i].x);
            t.put(',');
            svg_number(t, -e.points[i].y);
        }
        t.text("\"/>\n");
    }
    t.text("</g>\n");
}

}  // namespace boardkit
