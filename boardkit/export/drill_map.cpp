#include "boardkit/export/drill_map.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "boardkit/export/set_drawing.h"

namespace boardkit {

namespace {

constexpr int kSymbol = 40;           // mils across a hole's symbol
constexpr int kMargin = 150;          // mils around the board
constexpr int kRowHeight = 90;        // mils a row of the tool table
constexpr int kFontSize = 60;         // mils, the table's text
constexpr int kShapes = 8;            // symbols before they come again, each time ringed once more
constexpr int kRingStep = 12;         // mils between a symbol and its rings
constexpr int kTableWidth = 1800;     // mils the table's text may take
constexpr double kMillimetresPerTenthMil = 0.00254;

// The path of tool `tool`'s symbol (0 first) about the origin, the SVG's
// Y down: a circle and a cross, a square, a triangle, a diamond, an X, a
// circle and an X, a square and a cross, a triangle pointing down; from
// the ninth tool on the same again inside one ring more.
std::string symbol(std::size_t tool) {
    const long r = kSymbol / 2, x = 0, y = 0;
    char d[256];
    int n = 0;
    auto at = [&](const char* format, auto... values) { n += std::snprintf(d + n, sizeof d - n, format, values...); };
    auto circle = [&](long radius) {
        at("M%ld %ldm%ld 0a%ld %ld 0 1 0 %ld 0a%ld %ld 0 1 0 %ld 0", x, y, -radius, radius, radius, 2 * radius, radius,
           radius, -2 * radius);
    };
    auto cross = [&] { at("M%ld %ldh%ldM%ld %ldv%ld", x - r, y, 2 * r, x, y - r, 2 * r); };
    auto ex = [&] { at("M%ld %ldl%ld %ldM%ld %ldl%ld %ld", x - r, y - r, 2 * r, 2 * r, x - r, y + r, 2 * r, -2 * r); };
    auto square = [&] { at("M%ld %ldh%ldv%ldh%ldz", x - r, y - r, 2 * r, 2 * r, -2 * r); };
    switch (tool % kShapes) {
        case 0: circle(r), cross(); break;
        case 1: square(); break;
        case 2: at("M%ld %ldL%ld %ldL%ld %ldz", x, y - r, x + r, y + r, x - r, y + r); break;
        case 3: at("M%ld %ldL%ld %ldL%ld %ldL%ld %ldz", x, y - r, x + r, y, x, y + r, x - r, y); break;
        case 4: ex(); break;
        case 5: circle(r), ex(); break;
        case 6: square(), cross(); break;
        default: at("M%ld %ldL%ld %ldL%ld %ldz", x, y + r, x + r, y - r, x - r, y - r); break;
    }
    std::string path(d, static_cast<std::size_t>(n));
    for (std::size_t ring = 1; ring <= tool / kShapes; ++ring) {
        n = 0;
        circle(r + static_cast<long>(ring) * kRingStep);
        path.append(d, static_cast<std::size_t>(n));
    }
    return path;
}

// The board's closed outline and its holes, in mils, Y up.
Extent drawn_extent(const BoardModel& board, const std::vector<DrillMapTool>& tools) {
    Extent box = outline_extent(board).value_or(Extent{});
    for (const DrillMapTool& tool : tools)
        for (const ModelPoint& h : tool.holes) box.add(h.x, h.y);
    if (!box.any) box.add(0, 0);
    return box;
}

// A use of tool `tool`'s symbol (0 first) at (x, y), the SVG's Y down.
void symbol_at(TextBlocks& t, std::size_t tool, long x, long y) {
    t.text("<use xlink:href=\"#s");
    svg_number(t, static_cast<long>(tool + 1));
    t.text("\" x=\"");
    svg_number(t, x);
    t.text("\" y=\"");
    svg_number(t, y);
    t.text("\"/>\n");
}

// The table of tools below the board, from `top` down: a row each, its
// symbol at the left.
void tool_table(TextBlocks& t, const std::vector<DrillMapTool>& tools, long left, long top) {
    const long text_x = left + kSymbol + kRingStep * 4;
    t.text("<g font-family=\"monospace\" font-size=\"");
    svg_number(t, kFontSize);
    t.text("\" fill=\"#000000\" xml:space=\"preserve\">\n");  // the table's columns are blanks
    for (std::size_t n = 0; n <= tools.size(); ++n) {
        char line[96] = "File  Tool  Inches  mm      Holes";
        if (n > 0) {
            const DrillMapTool& tool = tools[n - 1];
            std::snprintf(line, sizeof line, "%-5s T%-4u %ld.%04ld  %-6.3f  %zu", tool.plated ? "PTH" : "NPTH", tool.number,
                          tool.size / 10000, tool.size % 10000, static_cast<double>(tool.size) * kMillimetresPerTenthMil,
                          tool.holes.size());
        }
        t.text("<text x=\"");
        svg_number(t, text_x);
        t.text("\" y=\"");
        svg_number(t, top + static_cast<long>(n + 1) * kRowHeight);
        t.text("\">");
        t.text(std::string_view(line));
        t.text("</text>\n");
    }
    t.text("</g>\n<g fill=\"none\" stroke=\"#000000\" stroke-width=\"5\">\n");
    for (std::size_t n = 0; n < tools.size(); ++n)
        symbol_at(t, n, left + kSymbol / 2, top + static_cast<long>(n + 2) * kRowHeight - kFontSize / 3);
    t.text("</g>\n");
}

}  // namespace

void write_drill_map(const BoardModel& board, const std::vector<DrillMapTool>& tools, ByteWriter& out) {
    const Extent board_box = drawn_extent(board, tools);
    const long left = board_box.x0 - kMargin, top = -board_box.y1 - kMargin;
    const long width = std::max<long>(board_box.x1 - board_box.x0 + 2 * kMargin, kTableWidth);
    const long table_top = -board_box.y0 + kMargin;
    const long height = table_top - top + static_cast<long>(tools.size() + 1) * kRowHeight + kMargin;
    TextBlocks t(out);
    const long sheet[4] = {left, top, width, height};
    svg_head(t, out, sheet, "Drill map of ", board);
    t.text("<defs>\n");
    for (std::size_t n = 0; n < tools.size(); ++n) {
        t.text("<path id=\"s");
        svg_number(t, static_cast<long>(n + 1));
        t.text("\" d=\"");
        t.text(symbol(n));
        t.text("\"/>\n");
    }
    t.text("</defs>\n");
    svg_outline(t, board);
    for (std::size_t n = 0; n < tools.size(); ++n) {
        // The group of a tool of the plated file is "T<n>", of the non-plated "NT<n>".
        t.text(tools[n].plated ? "<g id=\"T" : "<g id=\"NT");
        svg_number(t, tools[n].number);
        t.text("\" fill=\"none\" stroke=\"#000000\" stroke-width=\"5\">\n");
        for (const ModelPoint& h : tools[n].holes) symbol_at(t, n, h.x, -h.y);
        t.text("</g>\n");
    }
    tool_table(t, tools, left + kMargin, table_top);
    t.text("</svg>\n");
}

}  // namespace boardkit
