#include "boardkit/model/name_place.h"

#include "boardkit/model/item_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace boardkit {

namespace {

// Stacked lines a name other than the reference tries on each side.
constexpr int kNameLines = 8;
// The sizes a name tries, in quarters of its own.
constexpr int kNameQuarters[] = {4, 3, 2};
// Room kept round a name's strokes beyond its pen, in mils.
constexpr int kNameClearance = 2;
// The pen of a name, an eighth of its height, as every writer draws it.
constexpr int kPenDivisor = 8;

// The box a board text's cells fill: along its turn from its corner, its
// height across.
GridBox text_box(const ModelText& t) {
    static constexpr int kAlong[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const int* d = kAlong[((t.orient % 4) + 4) % 4];
    const long length = static_cast<long>(t.text.size()) * std::max(t.size_h, 0), height = std::max(t.size_v, 0);
    const long ex = t.x + d[0] * length, ey = t.y + d[1] * length;
    const long xs[4] = {t.x, ex, t.x - d[1] * height, ex - d[1] * height};
    const long ys[4] = {t.y, ey, t.y + d[0] * height, ey + d[0] * height};
    return {*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
            *std::max_element(ys, ys + 4)};
}

// What a name must keep clear: its box widened to hold the name as KiCad's
// own font draws it (full cells and the pen's width), and a little room.
GridBox clear_box(const NamePlace& place, std::size_t characters) {
    const NameBox b = name_box(place, characters);
    const long pen = std::max(place.height / kPenDivisor, 1);
    const long mx = place.width / 6 + pen / 2 + kNameClearance, my = pen + kNameClearance;
    return {b.x0 - mx, b.y0 - my, b.x1 + mx, b.y1 + my};
}

enum class Side { above, below, left, right };
constexpr Side kReferenceSides[] = {Side::above, Side::below, Side::left, Side::right};
constexpr Side kOtherSides[] = {Side::below, Side::above, Side::left, Side::right};

// The place on `side` of the pads' extent `e`, `line` steps out.
NamePlace side_place(const PadExtent& e, Side side, int line, int height, int width, std::size_t characters) {
    NamePlace p{e.x0 + (e.x1 - e.x0) / 2, e.y0 + (e.y1 - e.y0) / 2, height, width};
    const int gap = std::max(kMinNameGap, height / 4);
    const NameBox box = name_box(p, characters);
    const int across = box.x1 - box.x0, step_down = height + gap, step_across = across + gap;
    switch (side) {
    case Side::above: p.y = e.y1 + gap + height / 2 + line * step_down; break;
    case Side::below: p.y = e.y0 - gap - height / 2 - line * step_down; break;
    case Side::left: p.x = e.x0 - gap - across / 2 - line * step_across; break;
    case Side::right: p.x = e.x1 + gap + (across + 1) / 2 + line * step_across; break;
    }
    return p;
}

// The first place of name `index` of `m` that meets nothing in `grid`, else
// the one that meets the fewest (and `clear` false).
NamePlace best_place(const ModelModule& m, std::size_t index, ItemGrid& grid, bool& clear) {
    const ModelName& name = m.names[index];
    const int height = name.size_v > 0 ? name.size_v : kDefaultNameHeight;
    const int width = name.size_h > 0 ? name.size_h : kDefaultNameWidth;
    const std::size_t characters = name.text.size();
    const PadExtent e = pad_extent(m);
    const int lines = index == 0 ? 1 : kNameLines;
    NamePlace best = side_place(e, index == 0 ? Side::above : Side::below, 0, height, width, characters);
    clear = characters == 0;
    if (clear) return best;
    int fewest = -1;
    for (const int quarters : kNameQuarters) {
        const int h = std::max(height * quarters / 4, 1), w = std::max(width * quarters / 4, 1);
        for (const Side side : index == 0 ? kReferenceSides : kOtherSides)
            for (int line = 0; line < lines; ++line) {
                const NamePlace p = side_place(e, side, line, h, w, characters);
                const int met = grid.count(clear_box(p, characters));
                if (met == 0) {
                    clear = true;
                    return p;
                }
                if (fewest < 0 || met < fewest) fewest = met, best = p;
            }
    }
    return best;
}

// The box round every place best_place() may try for the names of `m`
// with a text, one a side a name: the grid is asked about nothing else.
void name_strips(const ModelModule& m, std::vector<GridBox>& strips) {
    const PadExtent e = pad_extent(m);
    for (std::size_t index = 0; index < m.names.size(); ++index) {
        const ModelName& name = m.names[index];
        const std::size_t characters = name.text.size();
        if (characters == 0) continue;
        const int height = name.size_v > 0 ? name.size_v : kDefaultNameHeight;
        const int width = name.size_h > 0 ? name.size_h : kDefaultNameWidth;
        const int lines = index == 0 ? 1 : kNameLines;
        for (const Side side : kReferenceSides) {
            GridBox strip{};
            bool any = false;
            for (const int quarters : kNameQuarters)
                for (int line = 0; line < lines; ++line) {
                    const int h = std::max(height * quarters / 4, 1), w = std::max(width * quarters / 4, 1);
                    const GridBox b = clear_box(side_place(e, side, line, h, w, characters), characters);
                    strip = !any ? b
                                 : GridBox{std::min(strip.x0, b.x0), std::min(strip.y0, b.y0), std::max(strip.x1, b.x1),
                                           std::max(strip.y1, b.y1)};
                    any = true;
                }
            strips.push_back(strip);
        }
    }
}

}  // namespace

PadExtent pad_extent(const ModelModule& module) {
    PadExtent e;
    for (const ModelPad& p : module.pads) {
        // A negative size counts as zero, so such a pad still adds its centre to the box.
        const int hx = std::max(p.size_x, 0) / 2, hy = std::max(p.size_y, 0) / 2;
        if (e.empty) {
            e = {p.x - hx, p.y - hy, p.x + hx, p.y + hy, false};
            continue;
        }
        e.x0 = std::min(e.x0, p.x - hx);
        e.y0 = std::min(e.y0, p.y - hy);
        e.x1 = std::max(e.x1, p.x + hx);
        e.y1 = std::max(e.y1, p.y + hy);
    }
    if (e.empty) e = {module.x, module.y, module.x, module.y, true};
    return e;
}

NameBox name_box(const NamePlace& place, std::size_t characters) {
    // A cell is six units of the font, its strokes in the first four: the
    // last cell's blank third is left off, rounded to the nearest mil.
    const long units = characters == 0 ? 0 : static_cast<long>(3 * characters - 1);
    const int across = static_cast<int>((2 * units * place.width + 3) / 6);
    const int x0 = place.x - across / 2, y0 = place.y - place.height / 2;
    return {x0, y0, x0 + across, y0 + place.height};
}

BoardNames place_names(const BoardModel& board) {
    // Only the copper a name could stand on: round each module's pads as
    // far as its names' places reach.
    GridBox region{0, 0, 0, 0};
    bool any = false;
    for (const ModelModule& m : board.modules) {
        long reach = 0;
        for (const ModelName& n : m.names) {
            const NamePlace full{0, 0, n.size_v > 0 ? n.size_v : kDefaultNameHeight, n.size_h > 0 ? n.size_h : kDefaultNameWidth};
            const GridBox b = clear_box(full, n.text.size());
            const long gap = std::max(kMinNameGap, full.height / 4) + 1;
            reach = std::max(reach, (kNameLines + 1) * (std::max(b.x1 - b.x0, b.y1 - b.y0) + gap));
        }
        const PadExtent e = pad_extent(m);
        const GridBox around{e.x0 - reach, e.y0 - reach, e.x1 + reach, e.y1 + reach};
        region = !any ? around
                      : GridBox{std::min(region.x0, around.x0), std::min(region.y0, around.y0), std::max(region.x1, around.x1),
                                std::max(region.y1, around.y1)};
        any = true;
    }
    // Of that, only the copper some place a name tries meets is kept, in
    // cells sized as for all of it: copper no place of a name reaches
    // (under a module's pads, away from every module) is left out. Past
    // very many strips, or strips piled over the region (names of hostile
    // sizes), looking them up for each piece of copper costs more than it
    // saves.
    constexpr std::size_t kMostStrips = 8192;
    constexpr double kMostPiled = 64;  // strips over a point of the region, on the average
    std::vector<GridBox> strips;
    for (const ModelModule& m : board.modules)
        if (strips.size() <= kMostStrips) name_strips(m, strips);
    if (strips.empty()) {  // no name with a text: nothing asks the grid
        ItemGrid none(GridBox{}, {});
        return place_names(board, none);
    }
    double piled = 0;
    for (const GridBox& s : strips) piled += double(s.x1 - s.x0 + 1) * double(s.y1 - s.y0 + 1);
    piled /= double(region.x1 - region.x0 + 1) * double(region.y1 - region.y0 + 1);
    ItemGrid copper = strips.size() <= kMostStrips && piled <= kMostPiled ? copper_grid_looked_at(board, region, strips)
                                                                          : copper_grid(board, &region);
    return place_names(board, copper);
}

BoardNames place_names(const BoardModel& board, ItemGrid& grid) {
    BoardNames names;
    names.places.resize(board.modules.size());
    std::size_t added = board.texts.size();
    for (const ModelModule& m : board.modules) added += m.names.size();
    grid.reserve(added);
    for (const ModelText& t : board.texts) grid.add({text_box(t)});
    auto place = [&](std::size_t m, std::size_t n) {
        bool clear = true;
        const NamePlace p = best_place(board.modules[m], n, grid, clear);
        names.places[m][n] = p;
        if (!clear) names.crowded.emplace_back(m, n);
        const std::size_t characters = board.modules[m].names[n].text.size();
        if (characters > 0) grid.add({clear_box(p, characters)});
    };
    // The references first: they are on the silkscreen.
    for (std::size_t m = 0; m < board.modules.size(); ++m) {
        names.places[m].resize(board.modules[m].names.size());
        if (!board.modules[m].names.empty()) place(m, 0);
    }
    for (std::size_t m = 0; m < board.modules.size(); ++m)
        for (std::size_t n = 1; n < board.modules[m].names.size(); ++n) place(m, n);
    return names;
}

std::vector<std::string> crowded_name_warnings(const BoardModel& board, const BoardNames& names) {
    constexpr std::size_t kNamedMost = 10;
    std::vector<std::string> warnings;
    std::vector<bool> told(board.modules.size());
    std::size_t modules = 0;
    for (const auto& [m, n] : names.crowded) {
        if (told[m]) continue;
        told[m] = true;
        if (modules++ >= kNamedMost) continue;
        const ModelModule& module = board.modules[m];
        warnings.push_back("module " + std::to_string(m + 1) + " (" + module.names[0].text + ", " + module.type +
                           "): no place for its names clear of every pad, track and name: each stands where it meets "
                           "the fewest");
    }
    if (modules > kNamedMost)
        warnings.push_back(std::to_string(modules - kNamedMost) +
                           (modules - kNamedMost == 1 ? " further module" : " further modules") +
                           " with names that meet copper or another name");
    return warnings;
}

}  // namespace boardkit
