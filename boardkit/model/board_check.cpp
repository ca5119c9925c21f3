#include "boardkit/model/board_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <tuple>
#include <unordered_map>

namespace boardkit {

namespace {

__extension__ typedef __int128 Wide;  // squares of cross products pass 64 bits

// Coordinates are held doubled, so that half a width or half a pad side is
// a whole number.
constexpr int kScale = 2;
constexpr std::uint32_t kEveryLayer = 0xFFFF;
constexpr int kNoNet = 0;  // net index of a pad without a net

std::uint32_t layer_bit(int layer) { return 1u << (layer - 1); }

struct Vec {
    long long x = 0, y = 0;
};
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
long long dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
long long cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }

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

Copper stroke(long long ax, long long ay, long long bx, long long by, long long r, std::uint32_t layers) {
    return Copper(ax, ay, bx, by, r, layers);
}

Copper pad_copper(const ModelPad& pad) {
    const std::uint32_t layers = pad.plated_hole() ? kEveryLayer : layer_bit(1);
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

int orientation(Vec a, Vec b, Vec c) {
    const long long v = cross(b - a, c - a);
    return (v > 0) - (v < 0);
}

bool within_box(Vec p, Vec a, Vec b) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

bool segments_cross(Vec a, Vec b, Vec c, Vec d) {
    const int o1 = orientation(a, b, c), o2 = orientation(a, b, d), o3 = orientation(c, d, a),
              o4 = orientation(c, d, b);
    if (o1 != o2 && o3 != o4) return true;
    return (o1 == 0 && within_box(c, a, b)) || (o2 == 0 && within_box(d, a, b)) ||
           (o3 == 0 && within_box(a, c, d)) || (o4 == 0 && within_box(b, c, d));
}

// Point p lies within `reach` of the segment a-b.
bool point_near_segment(Vec p, Vec a, Vec b, long long reach) {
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

bool segments_near(Vec a, Vec b, Vec c, Vec d, long long reach) {
    return segments_cross(a, b, c, d) || point_near_segment(a, c, d, reach) || point_near_segment(b, c, d, reach) ||
           point_near_segment(c, a, b, reach) || point_near_segment(d, a, b, reach);
}

bool segment_near_box(Vec a, Vec b, const Copper& box, long long reach) {
    const Vec lo{box.left, box.bottom}, hi{box.right, box.top};
    if (within_box(a, lo, hi) || within_box(b, lo, hi)) return true;
    const Vec corners[4] = {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}};
    for (int i = 0; i < 4; ++i)
        if (segments_near(a, b, corners[i], corners[(i + 1) % 4], reach)) return true;
    return false;
}

bool copper_touches(const Copper& p, const Copper& q) {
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

struct PadIndex {
    std::vector<ModelNetPad> pads;   // every pad, in file order
    std::vector<int> net;            // net index of each pad; kNoNet for none
    std::vector<std::string> names;  // net names by index; names[kNoNet] is ""
    std::vector<int> by_id;          // NetId -> pad + 1, 0 for none

    explicit PadIndex(const BoardModel& board) : names{""}, by_id(1u << 16, 0) {
        std::unordered_map<std::string, int> number;
        for (std::size_t m = 0; m < board.modules.size(); ++m)
            for (std::size_t p = 0; p < board.modules[m].pads.size(); ++p) {
                const ModelPad& pad = board.modules[m].pads[p];
                int n = kNoNet;
                if (!pad.net.empty()) {
                    auto [at, added] = number.try_emplace(pad.net, static_cast<int>(names.size()));
                    if (added) names.push_back(pad.net);
                    n = at->second;
                }
                if (pad.id != 0 && by_id[pad.id] == 0) by_id[pad.id] = static_cast<int>(pads.size()) + 1;
                pads.push_back({static_cast<int>(m), static_cast<int>(p)});
                net.push_back(n);
            }
    }
    // The pad a NetId names, or -1.
    int named(NetId id) const { return id == 0 ? -1 : by_id[id] - 1; }
};

// Groups `ids` (one per element) into lists by id, each list in element order.
std::vector<std::vector<int>> group_by(const std::vector<int>& ids, int groups) {
    std::vector<std::vector<int>> out(static_cast<std::size_t>(groups));
    for (std::size_t i = 0; i < ids.size(); ++i) out[ids[i]].push_back(static_cast<int>(i));
    return out;
}

}  // namespace

const ModelTrackPoint& piece_point(const BoardModel& board, const RunPiece& piece) {
    return board.runs[piece.run].points[piece.point];
}

BoardCheck check_board(const BoardModel& board, const std::vector<ModelPoint>& holes, CheckMethod method) {
    BoardCheck check;
    const PadIndex index(board);

    std::vector<long long> hole_keys;
    for (const ModelPoint& h : holes) hole_keys.push_back(static_cast<long long>(h.x) << 32 | static_cast<std::uint32_t>(h.y));
    std::sort(hole_keys.begin(), hole_keys.end());
    auto drilled = [&](int x, int y) {
        return std::binary_search(hole_keys.begin(), hole_keys.end(), static_cast<long long>(x) << 32 | static_cast<std::uint32_t>(y));
    };

    // Items: the pads first, then the pieces of the runs.
    std::vector<Copper> items;
    std::vector<RunPiece> pieces;
    std::size_t piece_count = 0;  // a piece for each segment, or the run's one point
    for (const ModelRun& run : board.runs) piece_count += std::max<std::size_t>(run.points.size(), 2) - 1;
    items.reserve(index.pads.size() + piece_count);
    pieces.reserve(piece_count);
    for (const ModelNetPad& p : index.pads) items.push_back(pad_copper(board.modules[p.module].pads[p.pad]));
    const int first_piece = static_cast<int>(items.size());
    for (std::size_t r = 0; r < board.runs.size(); ++r) {
        const std::span<const ModelTrackPoint> pts = board.runs[r].points;
        if (pts.size() == 1) {
            const ModelTrackPoint& p = pts[0];
            const bool via = drilled(p.x, p.y);
            check.vias += via;
            items.push_back(stroke(kScale * p.x, kScale * p.y, kScale * p.x, kScale * p.y, p.width,
                                   via ? kEveryLayer : layer_bit(p.layer)));
            pieces.push_back({static_cast<int>(r), 0});
        }
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const ModelTrackPoint &from = pts[i - 1], &to = pts[i];
            items.push_back(stroke(kScale * from.x, kScale * from.y, kScale * to.x, kScale * to.y, to.width,
                                   layer_bit(to.layer)));
            pieces.push_back({static_cast<int>(r), static_cast<int>(i)});
        }
    }

    // Join every two items whose copper touches, cell by cell; and in the
    // same cells, find which ends of the pieces touch other copper (a piece
    // is entered in every cell its ends reach).
    const Grid grid(items, method == CheckMethod::every_pair);
    Islands islands(items.size());
    std::vector<std::uint8_t> landed(pieces.size(), 0);  // bit 0: first end, bit 1: second end
    long long tests = 0;
    // The items of a cell met so far, listed by island (next[] links an
    // island's items), so that an item is compared only with the items of
    // the other islands: a cell whose copper is one island costs a pass.
    struct Group {
        int root, head, tail;
    };
    std::vector<Group> groups;
    std::vector<int> next;
    std::vector<Copper> local;
    for (std::size_t cell = 0; cell < grid.cells(); ++cell) {
        const int *b = grid.begin(cell), *e = grid.end(cell);
        const std::size_t n = static_cast<std::size_t>(e - b);
        tests += static_cast<long long>(n) * (static_cast<long long>(n) - 1);
        if (tests > kMaxItemTests) throw TooDenseBoard("the board's copper is too dense to check");
        local.clear(), groups.clear(), next.assign(n, -1);
        for (const int* i = b; i != e; ++i) local.push_back(items[*i]);
        for (std::size_t i = 0; i < n; ++i) {
            int island = islands.find(b[i]);
            for (Group& g : groups) {
                g.root = islands.find(g.root);
                if (g.root == island) continue;
                for (int k = g.head; k >= 0; k = next[k])
                    if (local[i].near(local[k]) && copper_touches(local[i], local[k])) {
                        islands.join(island, g.root);
                        island = islands.find(island);
                        break;
                    }
            }
            // The item and every group of its island, now one group.
            Group mine{island, static_cast<int>(i), static_cast<int>(i)};
            std::size_t kept = 0;
            for (std::size_t g = 0; g < groups.size(); ++g) {
                if (islands.find(groups[g].root) == island) {
                    next[groups[g].tail] = mine.head;
                    mine.head = groups[g].head;
                } else {
                    groups[kept++] = groups[g];
                }
            }
            groups.resize(kept);
            groups.push_back(mine);
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (b[i] < first_piece) continue;
            std::uint8_t& ends = landed[static_cast<std::size_t>(b[i] - first_piece)];
            for (int end = 0; end < 2; ++end) {
                if (ends >> end & 1) continue;
                const Copper& c = local[i];
                const long long x = end ? c.bx : c.ax, y = end ? c.by : c.ay;
                if (!grid.meets(cell, x - c.r, x + c.r, y - c.r, y + c.r)) continue;
                const Copper spot = stroke(x, y, x, y, c.r, c.layers);
                for (std::size_t j = 0; j < n; ++j)
                    if (j != i && spot.near(local[j]) && copper_touches(spot, local[j])) {
                        ends |= static_cast<std::uint8_t>(1 << end);
                        break;
                    }
            }
        }
    }

    // Islands numbered densely in item order.
    std::vector<int> island_of(items.size());
    std::vector<int> number(items.size(), -1);
    int island_count = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int top = islands.find(static_cast<int>(i));
        if (number[top] < 0) number[top] = island_count++;
        island_of[i] = number[top];
    }

    // The distinct pad nets of each island, in the order met.
    std::vector<std::vector<int>> island_nets(static_cast<std::size_t>(island_count));
    {
        std::vector<std::tuple<int, int, int>> seen;  // island, net, first pad
        for (std::size_t p = 0; p < index.pads.size(); ++p) seen.emplace_back(island_of[p], index.net[p], static_cast<int>(p));
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end(),
                               [](const auto& x, const auto& y) { return std::get<0>(x) == std::get<0>(y) && std::get<1>(x) == std::get<1>(y); }),
                   seen.end());
        std::sort(seen.begin(), seen.end(), [](const auto& x, const auto& y) { return std::get<2>(x) < std::get<2>(y); });
        for (const auto& [island, net, pad] : seen)
            if (net != kNoNet) island_nets[island].push_back(net);
        // No net comes last, after the nets it is joined to.
        for (const auto& [island, net, pad] : seen)
            if (net == kNoNet) island_nets[island].push_back(net);
    }
    auto net_names = [&](const std::vector<int>& nets) {
        std::vector<std::string> out;
        for (int n : nets) out.push_back(index.names[n]);
        return out;
    };

    // Shorts.
    const std::vector<std::vector<int>> members = group_by(island_of, island_count);
    for (int island = 0; island < island_count; ++island) {
        if (island_nets[island].size() < 2) continue;
        ShortFinding s;
        s.nets = net_names(island_nets[island]);
        for (int item : members[island]) {
            if (item < first_piece) s.pads.push_back(index.pads[item]);
            else s.pieces.push_back(pieces[item - first_piece]);
        }
        check.shorts.push_back(std::move(s));
    }

    // Track-net mismatches (one a run) and NetIds naming no pad.
    std::vector<int> unknown_slot(1u << 16, -1);
    std::size_t piece = 0;
    for (std::size_t r = 0; r < board.runs.size(); ++r) {
        bool reported = false;
        for (const ModelTrackPoint& p : board.runs[r].points) {
            if (p.net == 0 || index.named(p.net) >= 0) continue;
            int& slot = unknown_slot[p.net];
            if (slot < 0) {
                slot = static_cast<int>(check.unknown_ids.size());
                check.unknown_ids.push_back({p.net, 0, {}, {static_cast<int>(r), static_cast<int>(&p - board.runs[r].points.data())}});
            }
            UnknownNetIdFinding& u = check.unknown_ids[slot];
            ++u.points;
            if (u.runs.empty() || u.runs.back() != static_cast<int>(r)) u.runs.push_back(static_cast<int>(r));
        }
        for (; piece < pieces.size() && pieces[piece].run == static_cast<int>(r); ++piece) {
            if (reported) continue;
            const int named = index.named(piece_point(board, pieces[piece]).net);
            if (named < 0 || index.net[named] == kNoNet) continue;
            const std::vector<int>& nets = island_nets[island_of[first_piece + piece]];
            if (nets.empty() || std::find(nets.begin(), nets.end(), index.net[named]) != nets.end()) continue;
            check.mismatches.push_back({pieces[piece], index.pads[named], net_names(nets)});
            reported = true;
        }
    }

    // Opens: the islands of each net's pads.
    auto runs_of = [&](const std::vector<int>& island) {
        std::vector<int> runs;
        for (int item : island)
            if (item >= first_piece && (runs.empty() || runs.back() != pieces[item - first_piece].run))
                runs.push_back(pieces[item - first_piece].run);
        return runs;
    };
    {
        std::vector<std::vector<int>> pads_of_net = group_by(index.net, static_cast<int>(index.names.size()));
        std::vector<int> part_of(static_cast<std::size_t>(island_count), -1);
        for (std::size_t n = 1; n < pads_of_net.size(); ++n) {
            OpenFinding open{index.names[n], {}, {}};
            for (int p : pads_of_net[n]) {
                int& part = part_of[island_of[p]];
                if (part < 0) {
                    part = static_cast<int>(open.parts.size());
                    open.parts.emplace_back();
                }
                open.parts[part].push_back(index.pads[p]);
            }
            for (int p : pads_of_net[n]) {
                const int island = island_of[p];
                if (open.parts.size() > 1 && part_of[island] == static_cast<int>(open.part_runs.size()))
                    open.part_runs.push_back(runs_of(members[island]));
                part_of[island] = -1;
            }
            if (open.parts.size() > 1) check.opens.push_back(std::move(open));
        }
    }

    // Dangling ends, and the ends of track runs that land somewhere.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const RunPiece& pc = pieces[k];
        const std::span<const ModelTrackPoint> pts = board.runs[pc.run].points;
        const bool track = !piece_point(board, pc).zone;
        const int ends[2] = {pc.point == 0 ? 0 : pc.point - 1, pc.point};
        for (int end = 0; end < (pc.point == 0 ? 1 : 2); ++end) {
            const bool touches = landed[k] >> end & 1;
            if (!touches) check.dangling.push_back({pc, ends[end]});
            const bool run_end = pc.point != 0 && (ends[end] == 0 || ends[end] == static_cast<int>(pts.size()) - 1);
            if (track && run_end) {
                ++check.track_ends;
                check.landed_ends += touches;
            }
        }
    }
    return check;
}

FindingCounts counts_of(const BoardCheck& check) {
    return {check.shorts.size(), check.mismatches.size(), check.unknown_ids.size(), check.opens.size(),
            check.dangling.size(), 1};
}

std::string findings_text(const FindingCounts& c) {
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(c.shorts, "short", "shorts") + ", " +
           count(c.mismatches, "track-net mismatch", "track-net mismatches") + ", " +
           count(c.unknown_ids, "NetId naming no pad", "NetIds naming no pad") + "; " +
           count(c.opens, "open net", "open nets") + ", " + count(c.dangling, "dangling end", "dangling ends");
}

}  // namespace boardkit
