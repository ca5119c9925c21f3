// The geometry the fabrication set's files and its checks share: which edge
// polylines cut the board, the box around a board's items, and a text's
// strokes as the set draws them.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "boardkit/export/stroke_font.h"
#include "boardkit/model/board_model.h"

namespace boardkit {

// An edge polyline that cuts the board: at least three points, its last
// its first.
inline bool closed_edge(std::span<const ModelEdgePoint> pts) {
    return pts.size() >= 3 && pts.front().x == pts.back().x && pts.front().y == pts.back().y;
}

// An upright box in mils, growing as items are added.
struct Extent {
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    // The point (x, y) and `reach` mils around it.
    void add(long x, long y, long reach = 0) {
        if (!any) x0 = x1 = x, y0 = y1 = y;
        any = true;
        x0 = std::min(x0, x - reach), x1 = std::max(x1, x + reach);
        y0 = std::min(y0, y - reach), y1 = std::max(y1, y + reach);
    }
    // How far the box `o` passes beyond this one, 0 when within.
    long overhang(const Extent& o) const {
        return std::max({x0 - o.x0, o.x1 - x1, y0 - o.y0, o.y1 - y1, 0L});
    }
};

// Calls segment(x0, y0, x1, y1) for each stroke of `text` at `place` in the
// stroke font (turned and mirrored as for_each_stroke has it), a dot as a
// segment of no length.
template <class Segment>
void for_each_text_segment(std::string_view text, const TextPlace& place, Segment&& segment) {
    for_each_stroke(text, place, [&](const FontPoint* p, std::size_t n) {
        if (n == 1) segment(p[0].x, p[0].y, p[0].x, p[0].y);
        for (std::size_t k = 1; k < n; ++k) segment(p[k - 1].x, p[k - 1].y, p[k].x, p[k].y);
    });
}

// The box of the board's closed edge polylines, none when it has none.
inline std::optional<Extent> outline_extent(const BoardModel& board) {
    Extent e;
    for (const ModelEdge& edge : board.edges)
        if (closed_edge(edge.points))
            for (const ModelEdgePoint& p : edge.points) e.add(p.x, p.y);
    if (!e.any) return std::nullopt;
    return e;
}

}  // namespace boardkit
