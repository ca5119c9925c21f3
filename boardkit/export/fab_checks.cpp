/*
 * Boxes the board's copper and weighs it against the outline and the vias' holes, in mils, giving
 * back text for whatever needs telling. One walk over pads, track points and texts serves both the
 * copper's extent and the check for copper past the outline, so both see the same boxes. The cut
 * comes first: having none is itself a refusal, and the queries need one that exists.
 */
#include "boardkit/export/fab_checks.h"

#include <cstdio>

namespace boardkit {

namespace {

std::string point_text(long x, long y) { return std::to_string(x) + "," + std::to_string(y); }

// "the first ...; N more" for a finding seen `count` times.
std::string counted(const std::string& first, std::size_t count, const char* more) {
    // `count` includes the one `first` describes, so 3 findings read "(and 2 more)".
    if (count <= 1) return first;
    return first + " (and " + std::to_string(count - 1) + " " + more + ")";
}

std::string mils_text(double mils) {
    char s[32];
    // %g drops trailing zeros: a ring of 2.0 prints as "2", one of 1.5 as "1.5".
    std::snprintf(s, sizeof s, "%g", mils);
    return s;
}

// A text's box in the stroke font: its cells, a descender below the
// baseline and the capitals' height above, turned as the text is, widened by
// half its pen.
Extent text_box(const ModelText& t) {
    const long w = text_box_width(t.text.size(), t.size_h), low = -(t.size_v + 2) / 3, high = t.size_v;
    const long pen = (stroke_width(t.size_v) + 1) / 2;
    Extent e;
    for (const long x : {0L, w})
        for (const long y : {low, high}) {
            const long fx = t.layer == 2 ? w - x : x;  // a mirrored text fills the same box
            // Quarter turns about the text's origin, from the low two bits: with 1, the corner (w,
            // high) lands at (-high, w).
            const int turns = t.orient & 3;
            const long tx = turns == 0 ? fx : turns == 1 ? -y : turns == 2 ? -fx : y;
            const long ty = turns == 0 ? y : turns == 1 ? fx : turns == 2 ? -y : -fx;
            e.add(t.x + tx, t.y + ty, pen);
        }
    return e;
}

// An odd size puts its spare mil on the high side: 25 wide at x 100 spans 88 to 113, still 25.
Extent pad_box(const ModelPad& p) {
    Extent e;
    e.add(p.x - p.size_x / 2, p.y - p.size_y / 2);
    e.add(p.x + (p.size_x + 1) / 2, p.y + (p.size_y + 1) / 2);
    return e;
}

// The board's copper items with their boxes, each to `item(box, what)`;
// what() names the item, made only when asked for.
template <class Item>
void each_copper_item(const BoardModel& board, Item&& item) {
    // what() refers to the loop's current item, so it must be called inside item() and not kept.
    // The order here decides which item a finding names first.
    for (const ModelModule& m : board.modules)
        for (const ModelPad& p : m.pads)
            item(pad_box(p), [&] {
                return "pad " + p.name + " of " + (m.names.empty() ? "" : m.names[0].text) + " at " + point_text(p.x, p.y);
            });
    for (const ModelTrackPoint& p : board.track_points) {
        Extent e;
        e.add(p.x, p.y, (p.width + 1) / 2);
        item(e, [&] { return "the track at " + point_text(p.x, p.y); });
    }
    // An empty text draws no stroke, yet its height and pen would still give it a box.
    for (const ModelText& t : board.texts)
        if (!t.text.empty()) item(text_box(t), [&] { return "the copper text \"" + t.text + "\" at " + point_text(t.x, t.y); });
}

std::string thin_ring(double ring, int hole, const std::string& what) {
    // The same limit as plated_pad_hole(): a ring of exactly 0 already counts as none.
    if (ring <= 0)
        return what + " has no ring: its " + std::to_string(hole) + "-mil hole is as wide as its copper or wider, so it is drilled non-plated";
    return what + " has a ring of " + mils_text(ring) + " mils round its " + std::to_string(hole) +
           "-mil hole (a board house plates " + std::to_string(2 * kThinRing) + " or more)";
}

}  // namespace

Extent copper_extent(const BoardModel& board) {
    Extent all;
    // Two opposite corners carry the whole box. The name is ignored, so none is built; a board
    // without copper leaves `any` false.
    each_copper_item(board, [&](const Extent& e, auto&&) { all.add(e.x0, e.y0), all.add(e.x1, e.y1); });
    return all;
}

std::optional<Extent> cut_extent(const BoardModel& board, const FabSetOptions& options) {
    if (std::optional<Extent> e = outline_extent(board)) return e;
    // A closed outline has already won over any margin; a negative margin means none was given,
    // while 0 is a valid one.
    if (options.outline_margin < 0) return std::nullopt;
    Extent e = copper_extent(board);
    if (!e.any) e.add(0, 0);
    e.add(e.x0, e.y0, options.outline_margin);
    e.add(e.x1, e.y1, options.outline_margin);
    return e;
}

std::string fab_refusal(const BoardModel& board, const FabSetOptions& options, const std::optional<Extent>& cut) {
    const std::string at = options.source.empty() ? "" : options.source + ": ";
    if (!cut) {
        const std::string edges = board.edges.empty() ? "the board has no edge"
                                                      : "none of its " + std::to_string(board.edges.size()) + " edge polylines is closed";
        return at + "no closed outline to cut the board along (" + edges +
               "): close the board's edge, or give --outline-margin MILS to cut the copper's extent plus MILS";
    }
    if (options.holes || options.no_vias) return "";
    std::size_t dots = 0;
    const ModelTrackPoint* first = nullptr;
    for (const ModelRun& r : board.runs)
        if (r.points.size() == 1 && dots++ == 0) first = &r.points[0];
    // Past this point `first` is set, since the first dot counted also set it.
    if (dots == 0) return "";
    return at + counted("the one-point run at " + point_text(first->x, first->y), dots, "more") +
           " looks like a via, and no drill file sizes its hole: give the drill file with --drill, or --no-vias if the board has none";
}

std::vector<std::string> fab_queries(const BoardModel& board, const std::vector<Via>& vias, const Extent& cut) {
    std::vector<std::string> found;
    std::string first;
    std::size_t thin = 0;
    for (const ModelModule& m : board.modules)
        for (const ModelPad& p : m.pads)
            if (p.plated_hole() && pad_ring(p) <= kThinRing && thin++ == 0)
                first = thin_ring(pad_ring(p), p.drill, "pad " + p.name + " of " + (m.names.empty() ? "" : m.names[0].text) +
                                                            " at " + point_text(p.x, p.y));
    // Vias share the pads' count, so one is named only when no pad was thin. Each via's run must
    // index board.runs and hold a point.
    for (const Via& v : vias) {
        const ModelTrackPoint& p = board.runs[static_cast<std::size_t>(v.run)].points[0];
        // Inches to mils: a 0.020-inch hole in a 23-mil dot leaves a ring of 1.5, which is told
        // of.
        const double hole = v.hole.inches * 1000, ring = (p.width - hole) / 2;
        if (ring <= kThinRing && thin++ == 0)
            first = "the via at " + point_text(p.x, p.y) + " has a ring of " + mils_text(ring) + " mils round its " +
                    mils_text(hole) + "-mil hole";
    }
    // Pushed before the next check, which reuses `first`.
    if (thin > 0) found.push_back(counted(first, thin, "more thin rings"));
    std::size_t past = 0;
    each_copper_item(board, [&](const Extent& e, auto&& what) {
        // The farthest side counts, not the sum; copper just touching the outline gives 0 and
        // passes.
        const long by = cut.overhang(e);
        if (by > 0 && past++ == 0) first = what() + " passes the outline by " + std::to_string(by) + " mils";
    });
    if (past > 0) found.push_back(counted(first, past, "more items of copper past the outline"));
    return found;
}

}  // namespace boardkit
