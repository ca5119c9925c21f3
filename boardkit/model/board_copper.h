// The copper of a board's items as the check and the measure of its design
// rules draw it: pads by their shape and size, on layer 1 alone unless
// drilled, on every copper layer when drilled; segments as strokes of their
// width with round ends; and a grid that brings the items near each other
// together. Coordinates are doubled mils, so that half a width or half a
// pad side is a whole number; the tests are exact, in integers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "boardkit/model/board_model.h"

namespace boardkit::copper {

__extension__ typedef __int128 Wide;  // squares of cross products pass 64 bits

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
// `r`, a dot when both ends are one point) or an upright box, and the box
// around it.
struct Copper {
    std::int32_t ax = 0, ay = 0;  // stroke: first end; box: centre
    std::int32_t bx = 0, by = 0;  // stroke: second end; box: half sides
    std::int32_t r = 0;           // stroke radius; kBox for a box
    std::uint32_t layers = 0;
    std::int32_t left = 0, right = 0, bottom = 0, top = 0;
    static constexpr std::int32_t kBox = -1;

    Copper() = default;
    Copper(long long x0, long long y0, long long x1, long long y1, long long radius, std::uint32_t on)
        : ax(static_cast<std::int32_t>(x0)), ay(static_cast<std::int32_t>(y0)), bx(static_cast<std::int32_t>(x1)),
          by(static_cast<std::int32_t>(y1)), r(static_cast<std::int32_t>(radius)), layers(on) {
        left = box() ? ax - bx : std::min(ax, bx) - r;
        right = box() ? ax + bx : std::max(ax, bx) + r;
        bottom = box() ? ay - by : std::min(ay, by) - r;
        top = box() ? ay + by : std::max(ay, by) + r;
    }
    bool box() const { return r == kBox; }
    Vec a() const { return {ax, ay}; }
    Vec b() const { return {bx, by}; }
    // Shares a layer with `o` and their boxes meet: they may touch.
    bool near(const Copper& o) const {
        // Without branches: which of the tests fail is hard to foretell.
        return ((layers & o.layers) != 0) & (left <= o.right) & (o.left <= right) & (bottom <= o.top) & (o.bottom <= top);
    }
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

inline bool segment_near_box(Vec a, Vec b, const Copper& box, long long reach) {
    const Vec lo{box.left, box.bottom}, hi{box.right, box.top};
    if (within_box(a, lo, hi) || within_box(b, lo, hi)) return true;
    const Vec corners[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    for (int i = 0; i < 4; ++i)
        if (segments_near(a, b, corners[i], corners[(i + 1) % 4], reach)) return true;
    return false;
}

inline bool copper_touches(const Copper& p, const Copper& q) {
    if (!p.near(q)) return false;
    if (p.box() && q.box())
        return std::abs(static_cast<long long>(p.ax) - q.ax) <= static_cast<long long>(p.bx) + q.bx &&
               std::abs(static_cast<long long>(p.ay) - q.ay) <= static_cast<long long>(p.by) + q.by;
    if (p.box()) return segment_near_box(q.a(), q.b(), p, q.r);
    if (q.box()) return segment_near_box(p.a(), p.b(), q, p.r);
    const long long reach = static_cast<long long>(p.r) + q.r;
    if (p.ax == p.bx && p.ay == p.by) return point_near_segment(p.a(), q.a(), q.b(), reach);  // a dot
    if (q.ax == q.bx && q.ay == q.by) return point_near_segment(q.a(), p.a(), p.b(), reach);
    return segments_near(p.a(), p.b(), q.a(), q.b(), reach);
}

class Islands {
public:
    explicit Islands(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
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

// A uniform grid over the items' copper, holding only the cells that some
// item reaches: each cell lists the items whose copper may reach into it. A
// long stroke is entered only in the cells along its way. Cells are about
// the size of the items, so that a cell holds few of them wherever they lie.
class Grid {
public:
    Grid(const std::vector<Copper>& items, bool one_cell) : items_(items) {
        if (items.empty()) return;
        left_ = bottom_ = std::numeric_limits<long long>::max();
        long long right = std::numeric_limits<long long>::min(), top = right;
        double extent = 0;
        for (const Copper& c : items) {
            extent += std::max(c.right - c.left, c.top - c.bottom);
            left_ = std::min<long long>(left_, c.left), bottom_ = std::min<long long>(bottom_, c.bottom);
            right = std::max<long long>(right, c.right), top = std::max<long long>(top, c.top);
        }
        cell_ = std::max(kSmallestCell, static_cast<long long>(kCellsPerExtent * extent / static_cast<double>(items.size())));
        if (one_cell) cell_ = std::max(right - left_, top - bottom_) + 1;
        // Coarser cells until the entries fit in a few times the items.
        const std::size_t most_entries = kEntriesPerItem * items.size() + kEntriesPerItem;
        std::vector<std::pair<std::uint32_t, int>> entered;  // cell, item
        entered.reserve(kEntriesExpected * items.size());
        for (;;) {
            columns_ = (right - left_) / cell_ + 1, rows_ = (top - bottom_) / cell_ + 1;
            if (enter(entered, most_entries)) break;
            cell_ *= 2;
        }
        sort_by_cell(entered);
        entries_.reserve(entered.size());
        for (const auto& [cell, item] : entered) {
            if (keys_.empty() || keys_.back() != cell) keys_.push_back(cell), start_.push_back(static_cast<int>(entries_.size()));
            entries_.push_back(item);
        }
        start_.push_back(static_cast<int>(entries_.size()));
    }

    // Cells that hold items, by number from 0.
    std::size_t cells() const { return keys_.size(); }
    // The items entered in a cell, in item order.
    const int* begin(std::size_t cell) const { return entries_.data() + start_[cell]; }
    const int* end(std::size_t cell) const { return entries_.data() + start_[cell + 1]; }

    // The cell's square meets the box from (left, bottom) to (right, top).
    bool meets(std::size_t cell, long long left, long long right, long long bottom, long long top) const {
        const long long k = keys_[cell] % columns_, r = keys_[cell] / columns_;
        const long long x0 = left_ + k * cell_, y0 = bottom_ + r * cell_;
        return left < x0 + cell_ && x0 <= right && bottom < y0 + cell_ && y0 <= top;
    }

private:
    static constexpr long long kSmallestCell = 16;  // 8 mils
    static constexpr double kCellsPerExtent = 2;    // a cell twice the mean item's side
    static constexpr std::size_t kEntriesPerItem = 8;
    static constexpr std::size_t kEntriesExpected = 3;  // an item is in two or three cells, most often
    static constexpr long long kSmallCover = 4;  // cells of a stroke entered by its bounding box

    // Lists (cell, item) for every cell each item reaches; false when they
    // pass `limit`.
    bool enter(std::vector<std::pair<std::uint32_t, int>>& entered, std::size_t limit) const {
        entered.clear();
        for (std::size_t i = 0; i < items_.size(); ++i) {
            each_cell(items_[i], [&](long long cell) { entered.emplace_back(static_cast<std::uint32_t>(cell), static_cast<int>(i)); });
            if (entered.size() > limit) return false;
        }
        return true;
    }

    // A stable sort by cell, sixteen bits at a time.
    static void sort_by_cell(std::vector<std::pair<std::uint32_t, int>>& entered) {
        std::vector<std::pair<std::uint32_t, int>> out(entered.size());
        std::vector<std::uint32_t> count((1u << 16) + 1);
        for (int shift = 0; shift < 32; shift += 16) {
            std::fill(count.begin(), count.end(), 0);
            for (const auto& e : entered) ++count[((e.first >> shift) & 0xFFFF) + 1];
            std::partial_sum(count.begin(), count.end(), count.begin());
            for (const auto& e : entered) out[count[(e.first >> shift) & 0xFFFF]++] = e;
            entered.swap(out);
        }
    }

    // Calls f(cell) for each cell an item's copper may reach.
    template <class F>
    void each_cell(const Copper& c, F f) const {
        const long long c0 = column(c.left), c1 = column(c.right), r0 = row(c.bottom), r1 = row(c.top);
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
    long long left_ = 0, bottom_ = 0, cell_ = kSmallestCell, columns_ = 1, rows_ = 1;
    std::vector<std::uint32_t> keys_;  // the cells that hold items, ascending
    std::vector<int> start_;           // where each cell's items begin in entries_, and their end
    std::vector<int> entries_;
};

}  // namespace boardkit::copper
