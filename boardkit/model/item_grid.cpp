#include "boardkit/model/item_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace boardkit {

namespace {

// The share of copper_grid's pieces (one in this many) that, when copies
// of the piece before them, makes the grid walk runs of copies once.
constexpr std::size_t kPiledShare = 4;

// Two items of one place and shape: they take the same cells.
bool same_place(const GridItem& a, const GridItem& b) {
    // A stroke's box follows from its ends and radius, a box's is its sides.
    return a.ax == b.ax && a.ay == b.ay && a.bx == b.bx && a.by == b.by && a.radius == b.radius;
}

// n / d rounded down, for d != 0.
long floored_quotient(long n, long d) {
    if (d < 0) n = -n, d = -d;
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

double point_box_distance(double x, double y, const GridBox& b) {
    const double dx = std::max({b.x0 - x, 0.0, x - b.x1}), dy = std::max({b.y0 - y, 0.0, y - b.y1});
    return std::hypot(dx, dy);
}

double point_segment_distance(double px, double py, double ax, double ay, double bx, double by) {
    const double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
    const double t = len2 == 0 ? 0 : std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0);
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

double side(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

bool segments_cross(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    const double d1 = side(ax, ay, bx, by, cx, cy), d2 = side(ax, ay, bx, by, dx, dy);
    const double d3 = side(cx, cy, dx, dy, ax, ay), d4 = side(cx, cy, dx, dy, bx, by);
    return ((d1 < 0) != (d2 < 0)) && ((d3 < 0) != (d4 < 0));
}

double segment_segment_distance(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy) {
    if (segments_cross(ax, ay, bx, by, cx, cy, dx, dy)) return 0;
    return std::min({point_segment_distance(ax, ay, cx, cy, dx, dy), point_segment_distance(bx, by, cx, cy, dx, dy),
                     point_segment_distance(cx, cy, ax, ay, bx, by), point_segment_distance(dx, dy, ax, ay, bx, by)});
}

// The distance from a segment to a box (0 where the segment reaches in).
double segment_box_distance(double ax, double ay, double bx, double by, const GridBox& b) {
    if (point_box_distance(ax, ay, b) == 0 || point_box_distance(bx, by, b) == 0) return 0;
    const double x[4] = {double(b.x0), double(b.x1), double(b.x1), double(b.x0)};
    const double y[4] = {double(b.y0), double(b.y0), double(b.y1), double(b.y1)};
    double d = std::min(point_box_distance(ax, ay, b), point_box_distance(bx, by, b));
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        d = std::min(d, segment_segment_distance(ax, ay, bx, by, x[i], y[i], x[j], y[j]));
    }
    return d;
}

}  // namespace

bool hits(const GridItem& o, const GridBox& b) {
    if (!overlap(o.bound(), b)) return false;
    if (!o.stroke()) return true;
    // Strictly inside the box's interior: the box shrunk by nothing, the
    // stroke's copper reaching closer than its radius.
    return segment_box_distance(o.ax, o.ay, o.bx, o.by, b) < o.radius;
}

double distance_to_point(const GridItem& item, double x, double y) {
    if (!item.stroke()) return point_box_distance(x, y, item.bound());
    return std::max(point_segment_distance(x, y, item.ax, item.ay, item.bx, item.by) - item.radius, 0.0);
}

double distance_to_segment(const GridItem& item, double ax, double ay, double bx, double by) {
    if (!item.stroke()) return segment_box_distance(ax, ay, bx, by, item.bound());
    const double d = segment_segment_distance(ax, ay, bx, by, item.ax, item.ay, item.bx, item.by);
    return std::max(d - item.radius, 0.0);
}

ItemGrid::ItemGrid(const GridBox& area, std::vector<GridItem> items, std::size_t sized_for, bool piled)
    : area_(area), piled_(piled), items_(std::move(items)) {
    const double span = double(area.x1 - area.x0 + 1) * double(area.y1 - area.y0 + 1);
    const double per_item = span / double(std::max<std::size_t>({items_.size(), sized_for, 1}));
    measure_ = std::max(32L, static_cast<long>(std::ceil(std::sqrt(per_item))));
    measure_across_ = (area.x1 - area.x0) / measure_ + 1;
    measure_down_ = (area.y1 - area.y0) / measure_ + 1;
    first_items_ = items_.size();
    seen_.reserve(items_.capacity());
    seen_.assign(items_.size(), 0);
    // An item over very many cells (of a hostile size) is looked at by
    // every query instead.
    std::vector<bool> large(items_.size());
    for (std::size_t id = 0; id < items_.size(); ++id)
        if (const GridBox b = items_[id].bound(); !few_cells(b) && cells_over(b) > kMostCells) large[id] = true, large_.push_back(static_cast<int>(id));
    // Counted, then filled: each cell's items in one stretch of ids_. Where
    // the items would take more than a few cells each (long tracks across
    // the board), the cells are made coarser until they do not.
    // item_cells() calls each cell of an item once, so that no item is
    // entered twice in a cell.
    const std::size_t most = kEntriesPerItem * (items_.size() + 1);
    for (cell_ = measure_;; cell_ *= 2) {
        across_ = (area.x1 - area.x0) / cell_ + 1;
        down_ = (area.y1 - area.y0) / cell_ + 1;
        const std::size_t cells = static_cast<std::size_t>(across_ * down_);
        // Cells sure to be too fine by the fewest cells each item takes
        // are passed over without entering an item: on long tracks across
        // the board most sizes tried are. Where a spread of some items
        // gives no sign of that, the items are not all counted so.
        if (cells > 1 && fewest_entries(large, most, kSampled) > most && fewest_entries(large, most, 0) > most) continue;
        start_.assign(cells + 1, 0);
        std::size_t entries = 0;
        if (piled_)
            entries = count_runs(large, most);
        else
            for (std::size_t id = 0; id < items_.size() && entries <= most; ++id)
                if (!large[id]) item_cells(items_[id], [&](std::size_t c) { ++start_[c], ++entries; });
        if (entries <= most || cells == 1) break;
    }
    // Each cell's count made its end; then the cells are filled from the
    // last item back, each entry just before its cell's end, so that the
    // ends come back to the cells' firsts (their items in order) without
    // a second table of places.
    const std::size_t cells = start_.size() - 1;
    for (std::size_t c = 1; c < cells; ++c) start_[c] += start_[c - 1];
    start_[cells] = start_[cells - 1];
    if (items_.size() <= kMostShortIds)
        short_ids_.resize(start_[cells]);
    else
        ids_.resize(start_[cells]);
    // A cell's net stays the first item's while every item entered is of it.
    const bool short_nets = std::all_of(items_.begin(), items_.end(),
            [](const GridItem& o) { return o.net <= std::numeric_limits<std::int16_t>::max(); });
    if (short_nets)
        short_nets_.assign(cells, static_cast<std::int16_t>(kUnset));
    else
        cell_net_.assign(cells, kUnset);
    if (piled_) fill_runs(large);
    for (std::size_t id = items_.size(); id-- > 0 && !piled_;) {
        if (large[id]) continue;
        const int net = items_[id].net < 0 ? kMixedNets : items_[id].net;
        item_cells(items_[id], [&](std::size_t c) {
            enter(--start_[c], id);
            enter_net(c, net);
        });
    }
    for (int& net : cell_net_)
        if (net == kUnset) net = kMixedNets;
    for (std::int16_t& net : short_nets_)
        if (net == kUnset) net = kMixedNets;
}

std::size_t ItemGrid::copies_from(std::size_t id) const {
    std::size_t run = 1;
    while (id + run < items_.size() && same_place(items_[id], items_[id + run])) ++run;
    return run;
}

std::size_t ItemGrid::count_runs(const std::vector<bool>& large, std::size_t most) {
    std::size_t entries = 0;
    for (std::size_t id = 0, run = 0; id < items_.size() && entries <= most; id += run) {
        run = copies_from(id);
        if (!large[id]) item_cells(items_[id], [&](std::size_t c) { start_[c] += static_cast<std::uint32_t>(run), entries += run; });
    }
    return entries;
}

void ItemGrid::fill_runs(const std::vector<bool>& large) {
    // The runs from the last back, each copy from its last: the same runs
    // as copies_from() finds from the first on.
    for (std::size_t end = items_.size(); end > 0;) {
        std::size_t id = end - 1;
        while (id > 0 && same_place(items_[id - 1], items_[id])) --id;
        const std::size_t run_end = end;
        end = id;
        if (large[id]) continue;
        item_cells(items_[id], [&](std::size_t c) {
            for (std::size_t copy = run_end; copy-- > id;) {
                const int net = items_[copy].net < 0 ? kMixedNets : items_[copy].net;
                enter(--start_[c], copy);
                enter_net(c, net);
            }
        });
    }
}

bool ItemGrid::walked(const GridItem& o, const ItemBox& b, long box_cells) const {
    // A box, or a stroke whose box covers no more cells than the boxes
    // along it would (a diagonal over four cells or fewer), takes the
    // cells of its box; a longer stroke is walked strip by strip.
    constexpr long kFewCells = 16;
    const long longest = std::max(long{b.x1} - b.x0, long{b.y1} - b.y0);
    return o.stroke() && longest > cell_ && box_cells > kFewCells;
}

std::size_t ItemGrid::fewest_entries(const std::vector<bool>& large, std::size_t most, std::size_t sampled) const {
    // A box takes its box's cells. A walked stroke takes, in each strip,
    // the cells across that its centre line passes there, and shares one
    // with the next strip (its range is widened by more than the line
    // moves across in a step along): so at least its strips and the rows
    // (or columns) between its ends. Where its box is not its ends widened
    // by its radius, as the board's copper is made, its first and last
    // strips may hold none of it: a cell in each strip between them.
    const auto fewest = [&](const GridItem& o) -> std::size_t {
        const ItemBox b = o.bound();
        const long cx0 = column(b.x0), cx1 = column(b.x1), cy0 = row(b.y0), cy1 = row(b.y1);
        const long box_cells = (cx1 - cx0 + 1) * (cy1 - cy0 + 1);
        if (!walked(o, b, box_cells)) return static_cast<std::size_t>(box_cells);
        const bool along_x = std::abs(long{o.bx} - o.ax) >= std::abs(long{o.by} - o.ay);
        const long strips = along_x ? cx1 - cx0 + 1 : cy1 - cy0 + 1;
        const bool ends_widened = along_x ? b.x0 == long{std::min(o.ax, o.bx)} - o.radius && b.x1 == long{std::max(o.ax, o.bx)} + o.radius
                                          : b.y0 == long{std::min(o.ay, o.by)} - o.radius && b.y1 == long{std::max(o.ay, o.by)} + o.radius;
        const long crossed = along_x ? std::abs(row(o.by) - row(o.ay)) : std::abs(column(o.bx) - column(o.ax));
        return static_cast<std::size_t>(ends_widened ? strips + crossed : std::max(strips - 2, 0L));
    };
    std::size_t entries = 0;
    if (piled_ && sampled == 0) {
        // Each run of copies of one place counted once, for all of them.
        for (std::size_t id = 0, run = 0; id < items_.size() && entries <= most; id += run) {
            run = copies_from(id);
            if (!large[id]) entries += run * fewest(items_[id]);
        }
        return entries;
    }
    // Each item counted stands for those up to the next one counted.
    const std::size_t step = sampled == 0 ? 1 : std::max<std::size_t>(items_.size() / sampled, 1);
    for (std::size_t id = 0; id < items_.size() && entries <= most; id += step)
        if (!large[id]) entries += step * fewest(items_[id]);
    return entries;
}

template <class F>
void ItemGrid::item_cells(const GridItem& o, F&& f) const {
    const ItemBox b = o.bound();
    const long cx0 = column(b.x0), cx1 = column(b.x1), cy0 = row(b.y0), cy1 = row(b.y1);
    if (!walked(o, b, (cx1 - cx0 + 1) * (cy1 - cy0 + 1))) {
        for (long cy = cy0; cy <= cy1; ++cy)
            for (long cx = cx0; cx <= cx1; ++cx) f(static_cast<std::size_t>(cy * across_ + cx));
        return;
    }
    // Strip by strip along the stroke's longer side (columns or rows): the
    // stroke's copper within a strip lies within its radius of the part of
    // its centre line that reaches within its radius of the strip, so that
    // only those cells across the strip are entered. A long track takes
    // a cell or two a strip rather than the boxes of a walk along it.
    const bool along_x = std::abs(long{o.bx} - o.ax) >= std::abs(long{o.by} - o.ay);
    const long u0 = along_x ? o.ax : o.ay, v0 = along_x ? o.ay : o.ax, u1 = along_x ? o.bx : o.by, v1 = along_x ? o.by : o.bx;
    const long origin = along_x ? area_.x0 : area_.y0, strips = along_x ? across_ : down_;
    const long s0 = along_x ? cx0 : cy0, s1 = along_x ? cx1 : cy1;
    // The centre line's other coordinate at u, rounded down (widened by one below).
    const auto v_at = [&](long u) { return u1 == u0 ? v0 : v0 + floored_quotient((v1 - v0) * (u - u0), u1 - u0); };
    constexpr long kFar = std::numeric_limits<std::int32_t>::max();  // beyond every place of the board
    const auto across = [&](long v) { return along_x ? row(v) : column(v); };
    const auto enter = [&](long strip, long across0, long across1) {
        for (long t = across0; t <= across1; ++t) f(static_cast<std::size_t>(along_x ? t * across_ + strip : strip * across_ + t));
    };
    if (v0 == v1) {
        // A track straight along the strips: the same cells across each,
        // in every strip its copper reaches.
        const long across0 = across(v0 - o.radius - 1), across1 = across(v0 + o.radius + 1);
        for (long strip = s0; strip <= s1; ++strip) {
            const long lo = strip == 0 ? -kFar : origin + strip * cell_, hi = strip == strips - 1 ? kFar : origin + (strip + 1) * cell_ - 1;
            if (std::max(lo - o.radius, std::min(u0, u1)) <= std::min(hi + o.radius, std::max(u0, u1))) enter(strip, across0, across1);
        }
        return;
    }
    for (long strip = s0; strip <= s1; ++strip) {
        // The edge strips hold the places beyond the grid too.
        const long lo = strip == 0 ? -kFar : origin + strip * cell_, hi = strip == strips - 1 ? kFar : origin + (strip + 1) * cell_ - 1;
        const long from = std::max(lo - o.radius, std::min(u0, u1)), to = std::min(hi + o.radius, std::max(u0, u1));
        if (from > to) continue;
        const long va = std::min(v_at(from), v_at(to)) - o.radius - 1, vb = std::max(v_at(from), v_at(to)) + o.radius + 1;
        enter(strip, across(va), across(vb));
    }
}

void ItemGrid::add(const GridItem& o) {
    const int id = static_cast<int>(items_.size());
    items_.push_back(o);
    seen_.push_back(0);
    if (const GridBox b = o.bound(); !few_cells(b) && cells_over(b) > kMostCells) return large_.push_back(id);
    if (added_head_.empty())
        added_head_.assign(static_cast<std::size_t>((added_column(area_.x1) + 1) * (added_row(area_.y1) + 1)), -1);
    each_added_cell(o.bound(), [&](std::size_t c) {
        int& head = added_head_[c];
        added_.push_back({id, head});
        head = static_cast<int>(added_.size()) - 1;
        return false;
    });
}

void ItemGrid::next_query() {
    if (++query_ != 0) return;
    std::fill(seen_.begin(), seen_.end(), std::uint16_t{0});
    query_ = 1;
}

void ItemGrid::reserve(std::size_t more) {
    items_.reserve(items_.size() + more);
    seen_.reserve(seen_.size() + more);
}

int ItemGrid::count(const GridBox& b) {
    if (!few_cells(b) && cells_over(b) > kMostCells) return kMostCounted;
    int met = 0;
    each_near(b, [&](const GridItem& item) {
        met += hits(item, b);
        return met >= kMostCounted;
    });
    return met;
}

bool ItemGrid::few_cells(const GridBox& b) const {
    // Each side over at most kFewAcross + 2 cells, however it lies.
    constexpr long kFewAcross = 60;
    static_assert((kFewAcross + 2) * (kFewAcross + 2) <= kMostCells);
    const long w = long{b.x1} - b.x0, h = long{b.y1} - b.y0;
    return w >= 0 && h >= 0 && w <= kFewAcross * measure_ && h <= kFewAcross * measure_;
}

long ItemGrid::cells_over(const GridBox& b) const {
    const auto along = [&](long v, long origin, long count) { return std::clamp((v - origin) / measure_, 0L, count - 1); };
    return (along(b.x1, area_.x0, measure_across_) - along(b.x0, area_.x0, measure_across_) + 1) *
           (along(b.y1, area_.y0, measure_down_) - along(b.y0, area_.y0, measure_down_) + 1);
}

long ItemGrid::column(long x) const { return std::clamp((x - area_.x0) / cell_, 0L, across_ - 1); }
long ItemGrid::row(long y) const { return std::clamp((y - area_.y0) / cell_, 0L, down_ - 1); }

namespace {

GridBox pad_box(const ModelPad& p) {
    const long hx = std::max(p.size_x, 0) / 2, hy = std::max(p.size_y, 0) / 2;
    return {p.x - hx, p.y - hy, p.x + (std::max(p.size_x, 0) - hx), p.y + (std::max(p.size_y, 0) - hy)};
}

GridItem stroke(const ModelTrackPoint& a, const ModelTrackPoint& b, int owner) {
    const long r = std::max<long>(b.width, 0) / 2 + (std::max<long>(b.width, 0) & 1);
    return GridItem::segment(a.x, a.y, b.x, b.y, static_cast<std::int32_t>(r), owner, b.net_index);
}

}  // namespace

std::vector<int> pad_nets(const BoardModel& board) {
    std::vector<std::size_t> first;
    std::size_t pads = 0;
    for (const ModelModule& m : board.modules) first.push_back(pads), pads += m.pads.size();
    std::vector<int> nets(pads, -1);
    for (std::size_t n = 0; n < board.nets.size(); ++n)
        for (const ModelNetPad& p : board.nets[n].pads)
            nets[first[static_cast<std::size_t>(p.module)] + static_cast<std::size_t>(p.pad)] = static_cast<int>(n);
    return nets;
}

namespace {

// Calls f(item) for each pad and track piece of the board, as copper_grid
// holds them.
template <class F>
void each_copper(const BoardModel& board, const std::vector<int>& nets, F&& f) {
    int pads = 0;
    for (const ModelModule& m : board.modules)
        for (const ModelPad& p : m.pads) {
            GridItem pad{pad_box(p)};
            pad.net = nets[static_cast<std::size_t>(pads)];
            pad.owner = pads++;
            f(pad);
        }
    for (std::size_t r = 0; r < board.runs.size(); ++r) {
        const auto& pts = board.runs[r].points;
        const int owner = pads + static_cast<int>(r);
        if (pts.size() == 1) f(stroke(pts[0], pts[0], owner));
        for (std::size_t i = 1; i < pts.size(); ++i) f(stroke(pts[i - 1], pts[i], owner));
    }
}

}  // namespace

ItemGrid copper_grid(const BoardModel& board, const GridBox* within) {
    const std::vector<int> nets = pad_nets(board);
    // Room for the whole board's copper (over a region, it grows to what
    // is kept), and for the board's texts and names, which the names'
    // placement adds.
    std::size_t added = board.texts.size();
    for (const ModelModule& m : board.modules) added += m.names.size();
    std::vector<GridItem> copper;
    if (!within) {
        std::size_t pieces = 0;
        for (const ModelModule& m : board.modules) pieces += m.pads.size();
        for (const ModelRun& r : board.runs) pieces += std::max<std::size_t>(r.points.size(), 2) - 1;
        copper.reserve(pieces + added);
    }
    GridBox area{0, 0, 0, 0};
    std::size_t copies = 0;  // pieces of copper that are copies of the one before
    each_copper(board, nets, [&](const GridItem& item) {
        const GridBox b = item.bound();
        if (within && !overlap(b, *within)) return;
        copies += !copper.empty() && same_place(copper.back(), item);
        area = copper.empty() ? b
                              : GridBox{std::min(area.x0, b.x0), std::min(area.y0, b.y0), std::max(area.x1, b.x1),
                                        std::max(area.y1, b.y1)};
        copper.push_back(item);
    });
    copper.reserve(copper.size() + added);
    // A board piled with copies of its copper (a track laid over and over)
    // walks each run of them once.
    const bool piled = copies > copper.size() / kPiledShare;
    return ItemGrid(area, std::move(copper), 0, piled);
}

ItemGrid copper_grid_looked_at(const BoardModel& board, const GridBox& within, const std::vector<GridBox>& looked_at) {
    const std::vector<int> nets = pad_nets(board);
    // The boxes in a grid of their own: a piece of copper is kept when it
    // meets one (or stands over so many cells that it is kept unlooked).
    std::vector<GridItem> boxes;
    GridBox over = looked_at.empty() ? GridBox{} : looked_at[0];
    for (const GridBox& l : looked_at) {
        boxes.push_back({l});
        over = {std::min(over.x0, l.x0), std::min(over.y0, l.y0), std::max(over.x1, l.x1), std::max(over.y1, l.y1)};
    }
    ItemGrid looked(over, std::move(boxes));
    std::vector<GridItem> copper;
    std::size_t in_area = 0;
    GridBox area{0, 0, 0, 0};
    each_copper(board, nets, [&](const GridItem& item) {
        const GridBox b = item.bound();
        if (!overlap(b, within)) return;
        area = in_area++ == 0 ? b
                              : GridBox{std::min(area.x0, b.x0), std::min(area.y0, b.y0), std::max(area.x1, b.x1),
                                        std::max(area.y1, b.y1)};
        if (looked.count(b) > 0) copper.push_back(item);
    });
    return ItemGrid(area, std::move(copper), in_area);
}

}  // namespace boardkit
