// The copper of a board's items as the check and the measure of its design
// rules draw it: pads by their shape and size, on layer 1 alone unless
// drilled, on every copper layer when drilled; segments as strokes of their
// width with round ends; and a grid that brings the items near each other
// together. Coordinates are doubled mils, so that half a width or half a
// pad side is a whole number; the tests are exact, in integers.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "boardkit/model/board_model.h"

namespace boardkit::copper {

__extension__ typedef __int128 Wide;  // squares of cross products pass 64 bits
__extension__ typedef unsigned __int128 WideHash;  // a hash times a table's size, for its slot

// Coordinates are held doubled, so that half a width or half a pad side is
// a whole number.
constexpr int kScale = 2;
constexpr std::uint32_t kEveryLayer = 0xFFFF;

inline std::uint32_t layer_bit(int layer) { return 1u << (layer - 1); }

struct Vec {
    long long x = 0, y = 0;
};
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
inline long long dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
inline long long cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }

// The copper of one item: a stroke (a segment with round ends of radius
// `r`, a dot when both ends are one point) or an upright box. Its box's
// sides are worked out when asked for, not held: a board's tens of
// thousands of items then take 24 bytes each, not 40.
struct Copper {
    std::int32_t ax = 0, ay = 0;  // stroke: first end; box: centre
    std::int32_t bx = 0, by = 0;  // stroke: second end; box: half sides
    std::int32_t r = 0;           // stroke radius; kBox for a box
    std::uint32_t layers = 0;
    static constexpr std::int32_t kBox = -1;

    Copper() = default;
    Copper(long long x0, long long y0, long long x1, long long y1, long long radius, std::uint32_t on)
        : ax(static_cast<std::int32_t>(x0)), ay(static_cast<std::int32_t>(y0)), bx(static_cast<std::int32_t>(x1)),
          by(static_cast<std::int32_t>(y1)), r(static_cast<std::int32_t>(radius)), layers(on) {}
    bool box() const { return r == kBox; }
    Vec a() const { return {ax, ay}; }
    Vec b() const { return {bx, by}; }
    // The box around the copper, side by side or all four at once.
    std::int32_t left() const { return (box() ? ax : std::min(ax, bx)) - (box() ? bx : r); }
    std::int32_t right() const { return (box() ? ax : std::max(ax, bx)) + (box() ? bx : r); }
    std::int32_t bottom() const { return (box() ? ay : std::min(ay, by)) - (box() ? by : r); }
    std::int32_t top() const { return (box() ? ay : std::max(ay, by)) + (box() ? by : r); }
    struct Sides {
        std::int32_t left, right, bottom, top;
    };
    // Chosen without branches: pads and tracks lie mixed in a cell.
    [[gnu::always_inline]] Sides sides() const {
        const bool b = box();
        const std::int32_t x0 = b ? ax : std::min(ax, bx), x1 = b ? ax : std::max(ax, bx);
        const std::int32_t y0 = b ? ay : std::min(ay, by), y1 = b ? ay : std::max(ay, by);
        const std::int32_t w = b ? bx : r, h = b ? by : r;
        return {x0 - w, x1 + w, y0 - h, y1 + h};
    }
    // Shares a layer with `o` and their boxes meet: they may touch.
    bool near(const Copper& o) const {
        // Without branches: which of the tests fail is hard to foretell.
        const Sides a = sides(), b = o.sides();
        return ((layers & o.layers) != 0) & (a.left <= b.right) & (b.left <= a.right) & (a.bottom <= b.top) &
               (b.bottom <= a.top);
    }
};
static_assert(sizeof(Copper) == 24);

// Copper with its box held beside it: the copper of a cell as it is
// walked, where each item meets many others and its sides are read, not
// worked out again each time.
struct BoxedCopper : Copper {
    BoxedCopper() = default;
    BoxedCopper(const Copper& c)  // NOLINT: boxed copper is that copper
        : BoxedCopper(c, c.sides()) {}
    std::int32_t left() const { return left_; }
    std::int32_t right() const { return right_; }
    std::int32_t bottom() const { return bottom_; }
    std::int32_t top() const { return top_; }
    bool near(const BoxedCopper& o) const {
        return ((layers & o.layers) != 0) & (left_ <= o.right_) & (o.left_ <= right_) & (bottom_ <= o.top_) & (o.bottom_ <= top_);
    }

private:
    BoxedCopper(const Copper& c, Sides s) : Copper(c), left_(s.left), right_(s.right), bottom_(s.bottom), top_(s.top) {}
    std::int32_t left_ = 0, right_ = 0, bottom_ = 0, top_ = 0;
};

inline Copper stroke(long long ax, long long ay, long long bx, long long by, long long r, std::uint32_t layers) {
    return Copper(ax, ay, bx, by, r, layers);
}

// The copper layers a pad covers: every layer when drilled, the component
// side alone for an SMD pad or a pad without a hole.
inline std::uint32_t pad_layers(const ModelPad& pad) { return pad.plated_hole() ? kEveryLayer : layer_bit(1); }
inline bool pad_on_layer(const ModelPad& pad, int layer) { return (pad_layers(pad) & layer_bit(layer)) != 0; }

// The board's copper layers: the header's count, at least two, and every
// layer a track or a text uses, at most the 16 a layer field holds.
constexpr int kMostCopperLayers = 16;
inline int board_copper_layers(const BoardModel& board) {
    int count = std::clamp(board.layers, 2, kMostCopperLayers);
    for (const ModelTrackPoint& p : board.track_points) count = std::max(count, int{p.layer});
    for (const ModelText& t : board.texts) count = std::max(count, t.layer);
    return std::min(count, kMostCopperLayers);
}

inline Copper pad_copper(const ModelPad& pad) {
    const std::uint32_t layers = pad_layers(pad);
    const long long x = kScale * static_cast<long long>(pad.x), y = kScale * static_cast<long long>(pad.y);
    const long long sx = pad.size_x, sy = pad.size_y;  // doubled halves
    switch (pad.shape) {
    case PadShape::rectangle:
    case PadShape::smd:
    case PadShape::finger:
        return Copper(x, y, sx, sy, Copper::kBox, layers);
    case PadShape::round:
    case PadShape::obround:
        break;
    }
    // Round with both sizes alike, else an oval: a stroke along the longer side.
    if (sx >= sy) return stroke(x - (sx - sy), y, x + (sx - sy), y, sy, layers);
    return stroke(x, y - (sy - sx), x, y + (sy - sx), sx, layers);
}

inline int orientation(Vec a, Vec b, Vec c) {
    const long long v = cross(b - a, c - a);
    return (v > 0) - (v < 0);
}

inline bool within_box(Vec p, Vec a, Vec b) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

inline bool segments_cross(Vec a, Vec b, Vec c, Vec d) {
    const int o1 = orientation(a, b, c), o2 = orientation(a, b, d), o3 = orientation(c, d, a),
              o4 = orientation(c, d, b);
    if (o1 != o2 && o3 != o4) return true;
    return (o1 == 0 && within_box(c, a, b)) || (o2 == 0 && within_box(d, a, b)) ||
           (o3 == 0 && within_box(a, c, d)) || (o4 == 0 && within_box(b, c, d));
}

// Point p lies within `reach` of the segment a-b.
inline bool point_near_segment(Vec p, Vec a, Vec b, long long reach) {
    const Vec d = b - a, v = p - a;
    const long long t = dot(v, d), length2 = dot(d, d);
    if (t <= 0) return dot(v, v) <= reach * reach;
    if (t >= length2) {
        const Vec w = p - b;
        return dot(w, w) <= reach * reach;
    }
    const Wide c = cross(d, v);
    return c * c <= static_cast<Wide>(reach) * reach * length2;
}

inline bool segments_near(Vec a, Vec b, Vec c, Vec d, long long reach) {
    return segments_cross(a, b, c, d) || point_near_segment(a, c, d, reach) || point_near_segment(b, c, d, reach) ||
           point_near_segment(c, a, b, reach) || point_near_segment(d, a, b, reach);
}

template <class C>
bool segment_near_box(Vec a, Vec b, const C& box, long long reach) {
    const Vec lo{box.left(), box.bottom()}, hi{box.right(), box.top()};
    if (within_box(a, lo, hi) || within_box(b, lo, hi)) return true;
    const Vec corners[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    for (int i = 0; i < 4; ++i)
        if (segments_near(a, b, corners[i], corners[(i + 1) % 4], reach)) return true;
    return false;
}

// An upright box: a box's copper, or the centre line of a stroke along X
// or Y (a dot's is a point).
struct Upright {
    long long left, right, bottom, top;
};
inline bool upright(const Copper& c) { return c.box() || c.ax == c.bx || c.ay == c.by; }
inline Upright upright_of(const Copper& c) {
    // A box's corners are taken either way round, as the tests of its sides take them.
    if (c.box()) {
        const Copper::Sides s = c.sides();
        return {std::min(s.left, s.right), std::max(s.left, s.right), std::min(s.bottom, s.top), std::max(s.bottom, s.top)};
    }
    return {std::min(c.ax, c.bx), std::max(c.ax, c.bx), std::min(c.ay, c.by), std::max(c.ay, c.by)};
}
// Two upright boxes lie within `reach` of each other: the gaps between
// them along X and along Y, squared and summed, are at most its square.
// This is the distance the tests of segments above measure, found without
// them for the tracks along X or Y that most boards are made of.
inline bool upright_within(const Upright& a, const Upright& b, long long reach) {
    const long long dx = std::max({b.left - a.right, a.left - b.right, 0LL});
    const long long dy = std::max({b.bottom - a.top, a.bottom - b.top, 0LL});
    return dx * dx + dy * dy <= reach * reach;
}

// Copper whose boxes meet on a shared layer (p.near(q)) touches.
[[gnu::noinline]] inline bool near_copper_touches(const Copper& p, const Copper& q) {
    if (p.box() && q.box())
        return std::abs(static_cast<long long>(p.ax) - q.ax) <= static_cast<long long>(p.bx) + q.bx &&
               std::abs(static_cast<long long>(p.ay) - q.ay) <= static_cast<long long>(p.by) + q.by;
    const long long reach = static_cast<long long>(p.box() ? 0 : p.r) + (q.box() ? 0 : q.r);
    if (upright(p) && upright(q)) return upright_within(upright_of(p), upright_of(q), reach);
    if (p.box()) return segment_near_box(q.a(), q.b(), p, q.r);
    if (q.box()) return segment_near_box(p.a(), p.b(), q, p.r);
    if (p.ax == p.bx && p.ay == p.by) return point_near_segment(p.a(), q.a(), q.b(), reach);  // a dot
    if (q.ax == q.bx && q.ay == q.by) return point_near_segment(q.a(), p.a(), p.b(), reach);
    return segments_near(p.a(), p.b(), q.a(), q.b(), reach);
}
// Copper or BoxedCopper, both of one kind.
template <class C>
bool copper_touches(const C& p, const C& q) { return p.near(q) && near_copper_touches(p, q); }

class Islands {
public:
    explicit Islands(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
    // Each item already joined to `parent` (an item at or before it, whose
    // own parent is itself): a copies' table taken over as it is.
    explicit Islands(std::vector<int> parent) : parent_(std::move(parent)) {}
    int find(int i) {
        while (parent_[i] != i) {
            parent_[i] = parent_[parent_[i]];
            i = parent_[i];
        }
        return i;
    }
    void join(int i, int j) {
        i = find(i), j = find(j);
        if (i != j) parent_[std::max(i, j)] = std::min(i, j);
    }

private:
    std::vector<int> parent_;
};

// Copper lying exactly over other copper: the same pad, the same dot, the
// same segment (either way round) on the same layers. copy_of[i] is the
// first item whose copper is item i's; a board piled with copies is
// compared once for each place, not once for each copy. Without `merge`
// every item is its own.
class Copies {
public:
    Copies(const std::vector<Copper>& items, bool merge) : copy_of(items.size()) {
        if (!merge) {
            std::iota(copy_of.begin(), copy_of.end(), 0);
            return;
        }
        // An open table of twice the items' slots, not rounded up to a
        // power of two: half of it stays free, so that a search meets few
        // taken slots, and it is let go of before the check's grid is made,
        // which takes more.
        const std::size_t slots = 2 * items.size() + 16;
        std::vector<int> table(slots, -1);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::array<std::int32_t, 6> mine = key(items[i]);  // formed once for all the slots it meets
            std::size_t at = static_cast<std::size_t>((static_cast<WideHash>(hash(mine)) * slots) >> 64);
            while (table[at] >= 0 && key(items[static_cast<std::size_t>(table[at])]) != mine)
                if (++at == slots) at = 0;
            if (table[at] < 0) table[at] = static_cast<int>(i);
            copy_of[i] = table[at];
        }
    }
    // The distinct items: those that are their own first copy.
    bool first(std::size_t i) const { return copy_of[i] == static_cast<int>(i); }

    std::vector<int> copy_of;

private:
    // The ends of a stroke in a fixed order, so that A-B and B-A are one.
    static std::array<std::int32_t, 6> key(const Copper& c) {
        const bool swap = !c.box() && (c.bx < c.ax || (c.bx == c.ax && c.by < c.ay));
        return swap ? std::array<std::int32_t, 6>{c.bx, c.by, c.ax, c.ay, c.r, static_cast<std::int32_t>(c.layers)}
                    : std::array<std::int32_t, 6>{c.ax, c.ay, c.bx, c.by, c.r, static_cast<std::int32_t>(c.layers)};
    }
    static std::size_t hash(const std::array<std::int32_t, 6>& key) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull;
        for (std::int32_t v : key) h = (h ^ static_cast<std::uint32_t>(v)) * 0xFF51AFD7ED558CCDull, h ^= h >> 29;
        return static_cast<std::size_t>(h);
    }
};

// A uniform grid over the items' copper: each cell lists the items whose
// copper may reach into it. A long stroke is entered only in the cells
// along its way. Cells are about the size of the items, so that a cell
// holds few of them wherever they lie, and never more than a few for each
// item entered, so that the cells' table stays small. The entries are
// counted first and then filled in place, cell by cell. Each cell's first
// entry is held in 16 bits from its block of cells' first (2 bytes a cell,
// not 4: a board's grid has about two cells for each item), or in 32 bits
// where a block holds more entries than that (copper piled in one cell).
class Grid {
public:
    // Enters the items `entered` says yes to (every item without it).
    template <class Entered>
    Grid(const std::vector<Copper>& items, bool one_cell, Entered entered) : items_(items) {
        long long& right = right_;
        long long& top = top_;
        std::size_t n = 0;
        double extent = 0;
        left_ = bottom_ = std::numeric_limits<long long>::max();
        right = top = std::numeric_limits<long long>::min();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!entered(i)) continue;
            const Copper::Sides c = items[i].sides();
            ++n;
            extent += std::max(c.right - c.left, c.top - c.bottom);
            left_ = std::min<long long>(left_, c.left), bottom_ = std::min<long long>(bottom_, c.bottom);
            right = std::max<long long>(right, c.right), top = std::max<long long>(top, c.top);
        }
        if (n == 0) {
            start_.assign(2, 0);
            cells_ = 1;
            return;
        }
        const double area = static_cast<double>(right - left_ + 1) * static_cast<double>(top - bottom_ + 1);
        cell_ = std::max({kSmallestCell, static_cast<long long>(kCellsPerExtent * extent / static_cast<double>(n)),
                          static_cast<long long>(std::sqrt(area / static_cast<double>(kCellsPerItem * n)))});
        if (one_cell) cell_ = std::max(right - left_, top - bottom_) + 1;
        // Coarser cells until the entries fit in a few times the items.
        const std::size_t most_entries = kEntriesPerItem * n + kEntriesPerItem;
        while (!count(entered, most_entries)) cell_ *= 2;
        fill(entered);
    }
    Grid(const std::vector<Copper>& items, bool one_cell) : Grid(items, one_cell, [](std::size_t) { return true; }) {}

    // Cells, by number from 0; most hold no item.
    std::size_t cells() const { return cells_; }
    // The items entered in a cell, in item order.
    const int* begin(std::size_t cell) const { return entries_.data() + start(cell); }
    const int* end(std::size_t cell) const { return entries_.data() + start(cell + 1); }

    // A cell's square: its lower left corner and its side.
    struct Square {
        long long x0, y0, side;
        // The square meets the box from (left, bottom) to (right, top).
        bool meets(long long left, long long right, long long bottom, long long top) const {
            return left < x0 + side && x0 <= right && bottom < y0 + side && y0 <= top;
        }
    };
    Square square(std::size_t cell) const {
        const long long k = static_cast<long long>(cell) % columns_, r = static_cast<long long>(cell) / columns_;
        return {left_ + k * cell_, bottom_ + r * cell_, cell_};
    }

    // Calls f(cell) for each cell the copper `c` may reach (any copper,
    // entered or not; beyond the grid, the cells at its edge).
    template <class F>
    void each_cell(const Copper& c, F f) const {
        const Copper::Sides sides = c.sides();
        const long long c0 = column(sides.left), c1 = column(sides.right), r0 = row(sides.bottom), r1 = row(sides.top);
        if (c.box() || (c1 - c0 + 1) * (r1 - r0 + 1) <= kSmallCover) {
            for (long long r = r0; r <= r1; ++r)
                for (long long k = c0; k <= c1; ++k) f(r * columns_ + k);
            return;
        }
        // Along the stroke's longer axis, strip by strip: the part of the
        // stroke within a strip (widened by its radius) spans these cells
        // across it.
        const bool along_x = std::abs(static_cast<long long>(c.bx) - c.ax) >= std::abs(static_cast<long long>(c.by) - c.ay);
        const long long u0 = along_x ? c.ax : c.ay, v0 = along_x ? c.ay : c.ax;
        const long long u1 = along_x ? c.bx : c.by, v1 = along_x ? c.by : c.bx;
        const long long origin_u = along_x ? left_ : bottom_;
        const long long s0 = along_x ? c0 : r0, s1 = along_x ? c1 : r1;
        for (long long s = s0; s <= s1; ++s) {
            const long long lo = std::max(origin_u + s * cell_ - c.r, std::min(u0, u1));
            const long long hi = std::min(origin_u + (s + 1) * cell_ + c.r, std::max(u0, u1));
            long long va = v_at(u0, v0, u1, v1, std::min(lo, hi)), vb = v_at(u0, v0, u1, v1, std::max(lo, hi));
            if (va > vb) std::swap(va, vb);
            const long long across0 = along_x ? row(va - c.r - 1) : column(va - c.r - 1);
            const long long across1 = along_x ? row(vb + c.r + 1) : column(vb + c.r + 1);
            for (long long t = across0; t <= across1; ++t) f(along_x ? t * columns_ + s : s * columns_ + t);
        }
    }


private:
    static constexpr long long kSmallestCell = 16;  // 8 mils
    static constexpr double kCellsPerExtent = 2;    // a cell twice the mean item's side
    static constexpr double kCellsPerItem = 2;      // at most two cells for each item, over the items' box
    static constexpr std::size_t kEntriesPerItem = 8;
    static constexpr long long kSmallCover = 4;  // cells of a stroke entered by its bounding box
    static constexpr std::size_t kBlockCells = 64;  // cells whose first entries are held from one block's
    static constexpr std::uint32_t kMostInBlock = 0xFFFF;

    std::size_t start(std::size_t cell) const {
        return start_.empty() ? block_[cell / kBlockCells] + offset_[cell] : static_cast<std::size_t>(start_[cell]);
    }

    // Counts each cell's entries at this cell size; false when they pass
    // `most`. Counted in 16 bits, and again in 32 where a cell or a block
    // holds more than that.
    template <class Entered>
    bool count(Entered entered, std::size_t most) {
        columns_ = (right_ - left_) / cell_ + 1, rows_ = (top_ - bottom_) / cell_ + 1;
        const auto cells = cells_ = static_cast<std::size_t>(columns_ * rows_);
        start_.clear();
        offset_.assign(cells + 1, 0);
        std::size_t entries = 0;
        bool wrapped = false;
        for (std::size_t i = 0; i < items_.size() && entries <= most; ++i)
            if (entered(i)) each_cell(items_[i], [&](long long cell) { wrapped |= ++offset_[static_cast<std::size_t>(cell)] == 0, ++entries; });
        if (entries > most) return false;
        if (!wrapped && within_blocks()) return true;
        std::vector<std::uint16_t>().swap(offset_);
        start_.assign(cells + 1, 0);
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (entered(i)) each_cell(items_[i], [&](long long cell) { ++start_[static_cast<std::size_t>(cell) + 1]; });
        return true;
    }

    // Each block's first entry, and each cell's counted entries turned
    // into its end from there (filled from the end, the ends come back to
    // the firsts); false when a block holds more than 16 bits count.
    bool within_blocks() {
        const std::size_t cells = offset_.size() - 1;
        block_.assign(cells / kBlockCells + 1, 0);
        std::uint32_t total = 0, within = 0;
        for (std::size_t c = 0; c <= cells; ++c) {
            if (c % kBlockCells == 0) block_[c / kBlockCells] = total, within = 0;
            const std::uint32_t n = offset_[c];
            within += n, total += n;
            if (within > kMostInBlock) return false;
            offset_[c] = static_cast<std::uint16_t>(within);
        }
        return true;
    }

    // Lists the counted entries in place, each cell's in item order.
    template <class Entered>
    void fill(Entered entered) {
        if (start_.empty()) return fill_blocks(entered);
        std::partial_sum(start_.begin(), start_.end(), start_.begin());
        entries_.resize(static_cast<std::size_t>(start_.back()));
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (entered(i))
                each_cell(items_[i], [&](long long cell) { entries_[static_cast<std::size_t>(start_[static_cast<std::size_t>(cell)]++)] = static_cast<int>(i); });
        // Each cell's start has moved to the next one's: back by one cell.
        std::copy_backward(start_.begin(), start_.end() - 1, start_.end());
        start_[0] = 0;
    }
    template <class Entered>
    void fill_blocks(Entered entered) {
        const std::size_t cells = offset_.size() - 1;
        entries_.resize(start(cells));
        // The last item first, each entered just before its cell's end:
        // each cell's items come in item order, and its end moves back to
        // its first.
        for (std::size_t i = items_.size(); i-- > 0;)
            if (entered(i))
                each_cell(items_[i], [&](long long at) {
                    const auto cell = static_cast<std::size_t>(at);
                    entries_[block_[cell / kBlockCells] + --offset_[cell]] = static_cast<int>(i);
                });
    }

    long long column(long long x) const { return std::clamp((x - left_) / cell_, 0LL, columns_ - 1); }
    long long row(long long y) const { return std::clamp((y - bottom_) / cell_, 0LL, rows_ - 1); }
    // The stroke's other coordinate at u, rounded down (the caller widens by one).
    static long long v_at(long long u0, long long v0, long long u1, long long v1, long long u) {
        if (u1 == u0) return v0;
        long long num = (v1 - v0) * (u - u0), den = u1 - u0;
        if (den < 0) num = -num, den = -den;
        return v0 + (num >= 0 ? num / den : -((-num + den - 1) / den));
    }
    const std::vector<Copper>& items_;
    long long left_ = 0, bottom_ = 0, right_ = 0, top_ = 0, cell_ = kSmallestCell, columns_ = 1, rows_ = 1;
    std::size_t cells_ = 0;
    std::vector<std::uint16_t> offset_;  // by cell: where its items begin from its block's first; and their end
    std::vector<std::uint32_t> block_;   // by block of cells: where its first cell's items begin
    std::vector<int> start_;             // by cell, where a block holds too many: where its items begin; and their end
    std::vector<int> entries_;
};

// A list whose new entries are left unset, not zeroed: the sorts' words
// and the spots' tables below are each written whole before they are read,
// and a crowded cell's tens of thousands of spots would be zeroed in vain.
template <class T>
struct Unset : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = Unset<U>;
    };
    Unset() = default;
    template <class U>
    Unset(const Unset<U>&) noexcept {}  // NOLINT: any Unset allocates alike
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using Words = std::vector<std::uint64_t, Unset<std::uint64_t>>;

// Sorts words that come in the order of their bits below `from` by all
// their bits: the bits from `from` up are counted into 4,096 bins 12 at a
// time from the lowest, each pass keeping the order of the last, so that a
// crowded cell's tens of thousands of ends or sides sort in three passes
// rather than by comparisons. Every pass's bins are counted in one sweep
// over the words, and a pass whose 12 bits are the same in every word is
// not made. Fewer words are sorted by comparisons.
//
// `spare` is the room the passes scatter into, taken as it comes (its
// words are overwritten) and handed back as the buffer the sorted words
// did not end in: two sorts in turn, a cell's rows and then its columns of
// loose ends, share one, and the second takes no fresh pages for it.
inline void sort_words(Words& words, int from, Words& spare) {
    constexpr std::size_t kCountedFrom = 1024;
    constexpr int kDigitBits = 12;
    constexpr std::size_t kBins = std::size_t{1} << kDigitBits;
    if (words.size() < kCountedFrom) return std::sort(words.begin(), words.end());
    const auto passes = static_cast<std::size_t>((64 - from + kDigitBits - 1) / kDigitBits);
    std::vector<std::uint32_t> bins(passes * kBins);
    const std::size_t n = words.size();
    for (std::uint64_t w : words)
        for (std::size_t p = 0; p < passes; ++p) ++bins[p * kBins + (w >> (from + static_cast<int>(p) * kDigitBits) & (kBins - 1))];
    Words& other = spare;
    for (std::size_t p = 0; p < passes; ++p) {
        const int shift = from + static_cast<int>(p) * kDigitBits;
        std::uint32_t* const digit = bins.data() + p * kBins;
        if (digit[words.front() >> shift & (kBins - 1)] == n) continue;
        std::uint32_t start = 0;
        for (std::size_t d = 0; d < kBins; ++d) start += std::exchange(digit[d], start);
        other.resize(n);
        const std::uint64_t* const in = words.data();
        std::uint64_t* const out = other.data();
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint64_t w = in[k];
            out[digit[w >> shift & (kBins - 1)]++] = w;
        }
        words.swap(other);
    }
}
inline void sort_words(Words& words, int from) {
    Words spare;
    sort_words(words, from, spare);
}

// Spots of copper (a track's end, a pad's corner) in rows (by Y, then X)
// or in columns (by X, then Y), for finding those near an item without
// meeting the rest; a spot dropped once done with is passed over from then
// on. A spot is a dot: its place is its first end.
class SpotIndex {
public:
    template <class C>
    SpotIndex(const std::vector<C>& spots, bool columns)
        : SpotIndex(spots.size(), columns, [&](std::size_t s) { return std::pair(spots[s].ax, spots[s].ay); }) {}
    // The spots numbered 0 to count - 1, each placed at place(spot): (x, y).
    // Sorted through `room` (see sort_words), which is handed back through
    // `spare` for the next index's sort where asked for, and else let go of
    // before the lines are listed.
    template <class Place>
    SpotIndex(std::size_t count, bool columns, Place place, Words room = {}, Words* spare = nullptr)
        : columns_(columns), live_(count + 1), place_(count) {
        // Sorted as single words: a place's two coordinates (doubled mils,
        // 18 bits each once made positive) above the spot's number.
        Words words(count);
        for (std::size_t s = 0; s < count; ++s) {
            const auto [x, y] = place(s);
            const std::uint64_t u = static_cast<std::uint32_t>((columns ? x : y) + kOffset);
            const std::uint64_t v = static_cast<std::uint32_t>((columns ? y : x) + kOffset);
            words[s] = u << 46 | v << 28 | s;
        }
        sort_words(words, kPlaceFrom, room);
        if (spare) *spare = std::move(room);
        Words().swap(room);
        keys_ = std::move(words);
        std::iota(live_.begin(), live_.end(), 0u);
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            place_[spot_of(keys_[i])] = static_cast<std::uint32_t>(i);
            const std::int32_t u = u_of(keys_[i]);
            if (lines_.empty() || lines_.back() != u) lines_.push_back(u), line_start_.push_back(static_cast<std::uint32_t>(i));
        }
        line_start_.push_back(static_cast<std::uint32_t>(keys_.size()));
        stretch_lines();
    }

    // How many rows (columns) of spots lie across the box of q, widened by `margin`.
    std::size_t lines(const Copper& q, std::int32_t margin) const {
        const long long lo = (columns_ ? q.left() : q.bottom()) - margin, hi = (columns_ ? q.right() : q.top()) + margin;
        return first_line(hi + 1) - first_line(lo);
    }

    // Calls f(spot) for the live spots whose centres lie within `margin`
    // of q's box, row by row within q's reach in the row. With `outside`,
    // not for those whose centres lie within q's copper along the row of a
    // box or of a stroke along the rows, that copper widened by `by` (a
    // spot of that radius there touches q).
    template <class F>
    void each(const Copper& q, std::int32_t margin, bool outside, F f, std::int32_t by = 0) {
        const long long lo = (columns_ ? q.left() : q.bottom()) - margin, hi = (columns_ ? q.right() : q.top()) + margin;
        for (std::size_t line = first_line(lo); line < lines_.size() && lines_[line] <= hi; ++line) {
            const long long u = lines_[line];
            const std::size_t end = line_start_[line + 1];
            const auto [vlo, vhi] = across(q, u, margin);
            const auto [inlo, inhi] = outside ? inside(q, u, by) : std::pair(vhi + 1, vhi);
            for (std::size_t at = live(along(line, vlo, line_start_[line])); at < end && v_of(keys_[at]) <= vhi; at = live(at + 1)) {
                const std::int32_t v = v_of(keys_[at]);
                if (v >= inlo && v <= inhi) {
                    at = along(line, inhi + 1, at) - 1;
                    continue;
                }
                f(spot_of(keys_[at]));
            }
        }
    }
    void drop(std::size_t spot) { live_[place_[spot]] = place_[spot] + 1; }

private:
    static constexpr std::int32_t kOffset = 1 << 17;  // doubled mils lie within +-2^17
    static constexpr std::uint64_t kCoordinate = (1u << 18) - 1, kSpot = (1u << 28) - 1;
    static constexpr int kPlaceFrom = 28;  // the place's bits, above the spot's number

    // A spot's place is kept as its sorted word: its row (column), where
    // along it, and the spot's number.
    static std::int32_t u_of(std::uint64_t w) { return static_cast<std::int32_t>(w >> 46) - kOffset; }
    static std::int32_t v_of(std::uint64_t w) { return static_cast<std::int32_t>(w >> 28 & kCoordinate) - kOffset; }
    static std::size_t spot_of(std::uint64_t w) { return static_cast<std::size_t>(w & kSpot); }
    // Each stretch of 2^shift_ places across the lines, from the first
    // line on: its first line, at most one stretch a line. An item's first
    // line is then searched for within its stretch, not among all the
    // lines: a crossing board's tens of thousands of tracks each look for
    // their lines twice in both the rows and the columns.
    void stretch_lines() {
        if (lines_.empty()) return;
        const long long span = static_cast<long long>(lines_.back()) - lines_.front();
        while ((span >> shift_) >= static_cast<long long>(lines_.size())) ++shift_;
        stretch_.resize(static_cast<std::size_t>(span >> shift_) + 2);
        std::size_t line = 0;
        for (std::size_t k = 0; k < stretch_.size(); ++k) {
            while (line < lines_.size() && static_cast<std::size_t>((lines_[line] - lines_.front()) >> shift_) < k) ++line;
            stretch_[k] = static_cast<std::uint32_t>(line);
        }
    }
    // The first line at or above u.
    std::size_t first_line(long long u) const {
        if (lines_.empty() || u <= lines_.front()) return 0;
        const auto k = static_cast<std::size_t>((u - lines_.front()) >> shift_);
        if (k + 1 >= stretch_.size()) return lines_.size();
        return static_cast<std::size_t>(std::lower_bound(lines_.begin() + static_cast<std::ptrdiff_t>(stretch_[k]), lines_.begin() + static_cast<std::ptrdiff_t>(stretch_[k + 1]), u) - lines_.begin());
    }
    // The first place of the line, from `from` on, at least v along it.
    std::size_t along(std::size_t line, long long v, std::size_t from) const {
        return static_cast<std::size_t>(std::lower_bound(keys_.begin() + static_cast<std::ptrdiff_t>(from),
                                                         keys_.begin() + static_cast<std::ptrdiff_t>(line_start_[line + 1]), v,
                                                         [](std::uint64_t e, long long w) { return v_of(e) < w; }) -
                                        keys_.begin());
    }
    // The first live place at or after `at`.
    std::size_t live(std::size_t at) {
        while (live_[at] != at) at = live_[at] = live_[live_[at]];
        return at;
    }
    // Where along the row at u the copper q, widened by `by`, surely
    // covers: a box's side (widened along the row, where the row crosses
    // the box); for a stroke, the row's part within its radius of the
    // centre line's point in the row, or of the nearer end's centre; else
    // nothing.
    std::pair<long long, long long> inside(const Copper& q, long long u, std::int32_t by) const {
        const std::pair<long long, long long> none(1, 0);
        if (q.box()) {
            const bool in = columns_ ? q.left() <= u && u <= q.right() : q.bottom() <= u && u <= q.top();
            return !in ? none : columns_ ? std::pair<long long, long long>(q.bottom() - by, q.top() + by) : std::pair<long long, long long>(q.left() - by, q.right() + by);
        }
        const long long radius = static_cast<long long>(q.r) + by;
        const long long u0 = columns_ ? q.ax : q.ay, u1 = columns_ ? q.bx : q.by;
        const long long v0 = columns_ ? q.ay : q.ax, v1 = columns_ ? q.by : q.bx;
        if (u0 != u1 && std::min(u0, u1) <= u && u <= std::max(u0, u1)) {
            const long long low = v_at(u0, v0, u1, v1, u, false), high = v_at(u0, v0, u1, v1, u, true);
            return {high - radius, low + radius};
        }
        const bool first = std::abs(u - u0) <= std::abs(u - u1);
        const long long du = u - (first ? u0 : u1), r2 = radius * radius - du * du;
        if (r2 < 0) return none;
        long long half = static_cast<long long>(std::sqrt(static_cast<double>(r2)));
        while (half * half > r2) --half;
        while ((half + 1) * (half + 1) <= r2) ++half;
        const long long lo = u0 == u1 ? std::min(v0, v1) : first ? v0 : v1, hi = u0 == u1 ? std::max(v0, v1) : lo;
        return {lo - half, hi + half};
    }
    // The centre line's other coordinate at u, rounded down or up.
    static long long v_at(long long u0, long long v0, long long u1, long long v1, long long u, bool up) {
        const long long num = (v1 - v0) * (u - u0), den = u1 - u0;
        const long long q0 = num / den, r0 = num % den;
        const bool below = r0 != 0 && ((r0 < 0) != (den < 0));
        return v0 + q0 - (below ? 1 : 0) + (up && r0 != 0 ? 1 : 0);
    }
    // Where along the row at u the copper q lies, widened by `margin`: a
    // box's side, or the stroke's centre line over the row's reach, widened
    // by its radius.
    std::pair<long long, long long> across(const Copper& q, long long u, std::int32_t margin) const {
        if (q.box()) return columns_ ? std::pair<long long, long long>(q.bottom() - margin, q.top() + margin)
                                     : std::pair<long long, long long>(q.left() - margin, q.right() + margin);
        const long long u0 = columns_ ? q.ax : q.ay, v0 = columns_ ? q.ay : q.ax;
        const long long u1 = columns_ ? q.bx : q.by, v1 = columns_ ? q.by : q.bx;
        const long long reach = static_cast<long long>(q.r) + margin + 1;
        if (u0 == u1) return {std::min(v0, v1) - reach, std::max(v0, v1) + reach};
        const long long lo = std::clamp(u - reach, std::min(u0, u1), std::max(u0, u1));
        const long long hi = std::clamp(u + reach, std::min(u0, u1), std::max(u0, u1));
        return {std::min(v_at(u0, v0, u1, v1, lo, false), v_at(u0, v0, u1, v1, hi, false)) - reach,
                std::max(v_at(u0, v0, u1, v1, lo, true), v_at(u0, v0, u1, v1, hi, true)) + reach};
    }

    bool columns_;
    Words keys_;  // by place: the spots' words, sorted
    std::vector<std::uint32_t, Unset<std::uint32_t>> live_;   // by place: the next place that may be live (itself when live)
    std::vector<std::uint32_t, Unset<std::uint32_t>> place_;  // by spot: its place
    std::vector<std::int32_t> lines_;   // the rows' (columns') places, ascending
    std::vector<std::uint32_t> line_start_;  // by line: its first place; and the end
    std::vector<std::uint32_t> stretch_;     // by stretch of places across the lines: its first line; and the end
    int shift_ = 0;
};

}  // namespace boardkit::copper
