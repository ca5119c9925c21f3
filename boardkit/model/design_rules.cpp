#include "boardkit/model/design_rules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "boardkit/model/board_copper.h"

namespace boardkit {

namespace {

using namespace copper;

// Doubled mils within which a spot lies in other copper for sure, beyond
// the rounding of the distance between them.
constexpr double kTouchingBy = 1e-6;
// Mils added to a band of holes along Y, so that the rounding of a hole's
// band never parts two holes within reach by more than one band.
constexpr double kBandMargin = 1;

struct Point {
    double x = 0, y = 0;
};

double point_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    double t = length2 == 0 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double point_to_box(Point p, const Copper& box) {
    return std::hypot(std::max(0.0, std::abs(p.x - box.ax) - box.bx), std::max(0.0, std::abs(p.y - box.ay) - box.by));
}

// The distance between the centre lines (or the box) of two items that do
// not touch, less their radii: the gap between their copper, in doubled mils.
double gap(const Copper& p, const Copper& q) {
    if (p.box() && q.box())
        return std::hypot(std::max(0.0, std::abs(double(p.ax) - q.ax) - p.bx - q.bx),
                          std::max(0.0, std::abs(double(p.ay) - q.ay) - p.by - q.by));
    if (q.box()) return gap(q, p);
    const Point a{double(q.ax), double(q.ay)}, b{double(q.bx), double(q.by)};
    if (p.box()) {
        // The two do not touch, so the segment does not cross the box: the
        // nearest points are an end of the segment or a corner of the box.
        double d = std::min(point_to_box(a, p), point_to_box(b, p));
        for (int sx : {-1, 1})
            for (int sy : {-1, 1})
                d = std::min(d, point_to_segment({double(p.ax) + sx * p.bx, double(p.ay) + sy * p.by}, a, b));
        return d - q.r;
    }
    const Point c{double(p.ax), double(p.ay)}, e{double(p.bx), double(p.by)};
    const double d = std::min({point_to_segment(a, c, e), point_to_segment(b, c, e), point_to_segment(c, a, b),
                               point_to_segment(e, a, b)});
    return d - p.r - q.r;
}

void keep_least(std::optional<double>& figure, double v) {
    if (!figure || v < *figure) figure = v;
}

// Copper widened by `by` on every side, to bring together the items that
// lie within that of each other: a box's half sides or a stroke's radius
// (and so its bounds) moved out by as much.
Copper widened(const Copper& c, long long by) {
    Copper w = c;
    const auto b = static_cast<std::int32_t>(by);
    if (c.box())
        w.bx += b, w.by += b;
    else
        w.r += b;
    return w;
}

// The copper that widened(c, by) came from.
Copper narrowed(const Copper& c, long long by) { return widened(c, -by); }

struct Hole {
    double x, y, diameter;
};

// The copper, each item with its net as an export gives it: a pad's net,
// a segment's far point's net (-1 none; no net is apart from every net);
// and the holes of the drilled pads and the vias.
struct RuleItems {
    std::vector<Copper> items;
    std::vector<int> nets;
    std::vector<Hole> holes;
};

// The pads' copper and holes, and their rings.
void add_pads(const BoardModel& board, RuleItems& out, DesignRules& rules) {
    std::vector<std::size_t> first_pad;
    std::size_t pad_count = 0;
    for (const ModelModule& m : board.modules) {
        first_pad.push_back(pad_count);
        pad_count += m.pads.size();
    }
    std::vector<int> pad_net(pad_count, -1);
    for (std::size_t n = 0; n < board.nets.size(); ++n)
        for (const ModelNetPad& p : board.nets[n].pads)
            pad_net[first_pad[static_cast<std::size_t>(p.module)] + static_cast<std::size_t>(p.pad)] = static_cast<int>(n);
    std::size_t pad_index = 0;
    for (const ModelModule& m : board.modules)
        for (const ModelPad& p : m.pads) {
            out.items.push_back(pad_copper(p));
            out.nets.push_back(pad_net[pad_index]);
            ++pad_index;
            if (!p.plated_hole()) continue;
            out.holes.push_back({double(p.x), double(p.y), double(p.drill)});
            keep_least(rules.annular_ring, (std::min(p.size_x, p.size_y) - p.drill) / 2.0);
        }
}

// The runs' copper, the vias' holes, and the widths of tracks and vias.
void add_runs(const BoardModel& board, const std::vector<Via>& vias, RuleItems& out, DesignRules& rules) {
    std::vector<int> via_of(board.runs.size(), -1);
    for (std::size_t v = 0; v < vias.size(); ++v) via_of[static_cast<std::size_t>(vias[v].run)] = static_cast<int>(v);
    for (std::size_t r = 0; r < board.runs.size(); ++r) {
        const std::span<const ModelTrackPoint> pts = board.runs[r].points;
        if (pts.size() == 1) {
            const ModelTrackPoint& p = pts[0];
            const bool via = via_of[r] >= 0;
            out.items.push_back(stroke(kScale * p.x, kScale * p.y, kScale * p.x, kScale * p.y, p.width,
                                       via ? kEveryLayer : layer_bit(p.layer)));
            out.nets.push_back(p.net_index);
            if (!via) {
                keep_least(rules.track_width, p.width);
                continue;
            }
            const double hole = vias[static_cast<std::size_t>(via_of[r])].hole.inches * 1000;
            out.holes.push_back({double(p.x), double(p.y), hole});
            keep_least(rules.via_width, p.width);
            keep_least(rules.annular_ring, (p.width - hole) / 2);
        }
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const ModelTrackPoint &from = pts[i - 1], &to = pts[i];
            out.items.push_back(stroke(kScale * from.x, kScale * from.y, kScale * to.x, kScale * to.y, to.width,
                                       layer_bit(to.layer)));
            out.nets.push_back(to.net_index);
            keep_least(rules.track_width, to.width);
        }
    }
}

// The net of copper lying over copies of itself: their one net, or -1
// (apart from every net) when they are of several or of none.
// `mixed` is set when some copies are of different nets.
std::vector<int> copy_nets(const Copies& copies, const std::vector<int>& nets, bool& mixed) {
    std::vector<int> out(nets.size(), -2);  // -2: no copy met yet
    for (std::size_t i = 0; i < nets.size(); ++i) {
        int& net = out[static_cast<std::size_t>(copies.copy_of[i])];
        mixed |= net != -2 && net != nets[i];
        net = net == -2 || net == nets[i] ? nets[i] : -1;
    }
    return out;
}

// The gaps between copper of different nets within `reach` of each other
// that do not touch, measured over a grid of the distinct copper widened by
// the reach (copies of one copper lie on each other: no gap between them).
// A cell's items are swept in order of their left side, each meeting only
// those whose widened copper overlaps it along X and nearer than the
// smallest gap so far; a cell where that takes too many tests is crowded.
class Gaps {
public:
    // `nets` is let go of once each distinct copper's net is known.
    Gaps(std::vector<Copper>& items, std::vector<int>&& nets, double reach, DesignRules& rules)
        : items_(items), copies_(items, true), nets_(copy_nets(copies_, nets, nets_touch_)), reach_(reach),
          widen_(static_cast<long long>(std::ceil(kScale * reach / 2))), rules_(rules) {
        std::vector<int>().swap(nets);
        for (Copper& c : items) c = widened(c, widen_);
        // The widened copper's left sides, read by every cell's sort and sweep.
        left_.reserve(items.size());
        for (const Copper& c : items) left_.push_back(c.left());
        std::vector<bool> crowded(items.size(), false);
        bool any_crowded = false;
        {
            const Grid grid(items, false, [&](std::size_t i) { return copies_.first(i); });
            for (std::size_t cell = 0; cell < grid.cells(); ++cell) {
                const std::size_t n = static_cast<std::size_t>(grid.end(cell) - grid.begin(cell));
                if (n < 2) continue;
                order_.assign(grid.begin(cell), grid.end(cell));
                std::sort(order_.begin(), order_.end(), [&](int a, int b) { return left(a) < left(b); });
                const long long most = kSweptTestsPerItem * static_cast<long long>(n);
                other_.assign(n, n);  // the next item on another net than each
                for (std::size_t k = n; k-- > 1;) other_[k - 1] = net(order_[k]) != net(order_[k - 1]) ? k : other_[k];
                if ((n < kCountedCell || !overflows(most)) && sweep(most)) continue;
                for (int i : order_) crowded[static_cast<std::size_t>(i)] = true;
                any_crowded = nets_touch_ = true;
            }
        }
        if (any_crowded) spot_gaps(crowded);
        rules.nets_apart = !nets_touch_;
    }

private:
    static constexpr long long kSweptTestsPerItem = 8;
    // Items of a cell from which its sweep's tests are counted before it is
    // swept, so that a crowded cell is not swept to no end.
    static constexpr std::size_t kCountedCell = 256;

    const Copper& wide(int i) const { return items_[static_cast<std::size_t>(i)]; }
    std::int32_t left(int i) const { return left_[static_cast<std::size_t>(i)]; }
    int net(int i) const { return nets_[static_cast<std::size_t>(i)]; }

    // The gap between two items, kept when it is the least so far; false
    // when they touch.
    void measure(const Copper& a, const Copper& b) {
        if (copper_touches(a, b)) {
            nets_touch_ = true;
            return;
        }
        const double g = gap(a, b) / kScale;
        if (g <= reach_) keep_least(rules_.clearance, g);
    }

    // How far beyond an item's widened side another's may begin and still
    // come nearer than the least gap so far.
    long long beyond() const {
        if (!rules_.clearance) return 0;
        return static_cast<long long>(std::ceil(*rules_.clearance * kScale)) + 1 - 2 * widen_;
    }

    // The sweep over the cell's items (by their left side) is sure to pass
    // `most` tests: counted as it would go, without measuring, each item
    // meeting those after it within its reach along X but not those of its
    // own net, a reach never shorter than with no gap at all. So a crowded
    // cell is not swept to no end.
    bool overflows(long long most) const {
        const long long reach = std::min(0LL, 1 - 2 * widen_);
        for (std::size_t i = 0; i < order_.size(); ++i) {
            const std::int32_t right = wide(order_[i]).right();
            const int p_net = net(order_[i]);
            for (std::size_t j = i + 1; j < order_.size(); ++j) {
                if (net(order_[j]) == p_net && p_net >= 0) j = other_[j];
                if (j == order_.size() || left(order_[j]) > right + reach) break;
                if (--most < 0) return true;
            }
        }
        return false;
    }

    // The cell's items by their left side, each against those after it;
    // false when that passes `most` tests.
    bool sweep(long long most) {
        for (std::size_t i = 0; i < order_.size(); ++i) {
            const Copper& p = wide(order_[i]);
            const int p_net = net(order_[i]);
            for (std::size_t j = i + 1; j < order_.size(); ++j) {
                // A run of items on p's own net is passed over at once.
                if (net(order_[j]) == p_net && p_net >= 0) j = other_[j];
                if (j == order_.size() || left(order_[j]) > p.right() + std::min(0LL, beyond())) break;
                if (--most < 0) return false;
                const Copper& q = wide(order_[j]);
                if (p.near(q)) measure(narrowed(p, widen_), narrowed(q, widen_));
            }
        }
        return true;
    }

    // Ends and corners of copper of about one radius, each its item's
    // number above which end (0, 1) or corner (0 to 3) of it.
    struct Spots {
        std::vector<std::uint32_t> ends;
        std::int32_t widest = 0;
        // A spot whose centre lies within this of an item's copper touches it.
        std::int32_t narrowest = std::numeric_limits<std::int32_t>::max();
    };
    static constexpr std::size_t kSpotGroups = 34;  // by the bits of a radius

    void spot_gaps(const std::vector<bool>& crowded);
    Copper spot(std::uint32_t end) const;
    void spot_gaps(const Spots& group, const std::vector<int>& local, bool columns);

    std::vector<Copper>& items_;
    std::vector<std::int32_t> left_;  // by item: its widened copper's left side
    bool nets_touch_ = false;  // copper of two nets touches, or may where a crowded cell left it unseen
    const Copies copies_;
    const std::vector<int> nets_;  // by distinct copper
    const double reach_;
    const long long widen_;
    DesignRules& rules_;
    std::vector<int> order_;
    std::vector<std::size_t> other_;
};

// The copper of the crowded cells (those whose sweep took too many
// tests): every end and corner of it against the copper near it. Two items
// that do not touch come nearest at an end or a corner of one of them, so
// that copper crossing or lying over other copper (a grid of crossings,
// tracks along one line) costs no more than the copper near its ends. A
// pair near enough to count meets in a cell both are entered in, swept or
// crowded; the crowded cells' copper is taken all at once, each item and
// each end once however many cells it is entered in.
void Gaps::spot_gaps(const std::vector<bool>& crowded) {
    std::vector<int> local;  // the crowded copper
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (crowded[i]) local.push_back(static_cast<int>(i));
    // The ends and corners, in groups by their radius (up to a power of
    // two), so that the few wide pads' ends do not widen the search round
    // every item for the narrow tracks' ends.
    std::array<Spots, kSpotGroups> groups;
    const auto add = [&](int item, std::uint32_t end, long long r) {
        Spots& g = groups[static_cast<std::size_t>(std::bit_width(static_cast<std::uint64_t>(std::max(r, 0LL))))];
        g.ends.push_back(static_cast<std::uint32_t>(item) << 2 | end);
        g.widest = std::max(g.widest, static_cast<std::int32_t>(r));
        g.narrowest = std::min(g.narrowest, static_cast<std::int32_t>(std::max(r, 0LL)));
    };
    for (int i : local) {
        const Copper& c = wide(i);
        if (c.box()) {
            for (std::uint32_t corner = 0; corner < 4; ++corner) add(i, corner, 0);
            continue;
        }
        const long long r = c.r - widen_;
        add(i, 0, r);
        if (c.ax != c.bx || c.ay != c.by) add(i, 1, r);
    }
    for (const Spots& g : groups)
        if (!g.ends.empty()) spot_gaps(g, local, false), spot_gaps(g, local, true);
}

// An end or a corner of an item: a dot of the item's radius (none for a
// box's corner) on its layers.
Copper Gaps::spot(std::uint32_t end) const {
    const Copper c = narrowed(wide(static_cast<int>(end >> 2)), widen_);
    const std::uint32_t which = end & 3;
    if (c.box()) {
        const long long x = c.ax + (which & 2 ? 1LL : -1LL) * c.bx, y = c.ay + (which & 1 ? 1LL : -1LL) * c.by;
        return stroke(x, y, x, y, 0, c.layers);
    }
    return which == 0 ? stroke(c.ax, c.ay, c.ax, c.ay, c.r, c.layers) : stroke(c.bx, c.by, c.bx, c.by, c.r, c.layers);
}

// The crowded items wider than tall (or, with `columns`, taller than wide)
// against the spots of one group that lie within the reach (or the least
// gap so far) of them, found row by row (column by column) across them.
void Gaps::spot_gaps(const Spots& group, const std::vector<int>& local, bool columns) {
    const auto across = [&](const Copper& c) { return c.top() - c.bottom() > c.right() - c.left(); };
    if (std::none_of(local.begin(), local.end(), [&](int k) { return across(wide(k)) == columns; })) return;
    SpotIndex index(group.ends.size(), columns, [&](std::size_t s) {
        const Copper c = spot(group.ends[s]);
        return std::pair(c.ax, c.ay);
    });
    for (int k : local) {
        if (across(wide(k)) != columns) continue;
        const Copper q = narrowed(wide(k), widen_);
        const std::int32_t margin = group.widest + static_cast<std::int32_t>(std::ceil(kScale * std::min(reach_, rules_.clearance.value_or(reach_)))) + 1;
        index.each(q, margin, true, [&](std::size_t s) {
            const int p = static_cast<int>(group.ends[s] >> 2);
            if (p == k || (net(p) == net(k) && net(k) >= 0) || (wide(p).layers & q.layers) == 0) return;
            const Copper at_spot = spot(group.ends[s]);
            const Point at{double(at_spot.ax), double(at_spot.ay)};
            const double d = (q.box() ? point_to_box(at, q) : point_to_segment(at, {double(q.ax), double(q.ay)}, {double(q.bx), double(q.by)}) - q.r) - at_spot.r;
            // A spot well within the other copper: the two touch.
            if (d < -kTouchingBy || d > kScale * rules_.clearance.value_or(reach_) + kTouchingBy) return;
            measure(narrowed(wide(p), widen_), q);
        }, group.narrowest);
    }
}

// The last hole each hole, nearest first along X, is measured against:
// the last after it that lies within `across` along X.
std::vector<std::size_t> hole_spans(const std::vector<Hole>& holes, double across) {
    std::vector<std::size_t> last(holes.size());
    for (std::size_t i = 0, j = 0; i < holes.size(); ++i) {
        j = std::max(j, i);
        while (j + 1 < holes.size() && holes[j + 1].x - holes[i].x <= across) ++j;
        last[i] = j;
    }
    return last;
}

// Holes, nearest first along X, each measured against those after it
// within reach along X. Those pairs are sought in bands along Y as wide as
// the reach, a hole's own band and the two beside it, for a pair farther
// apart along Y cannot come within reach.
void measure_hole_gaps(std::vector<Hole>& holes, double reach, DesignRules& rules) {
    std::sort(holes.begin(), holes.end(), [](const Hole& a, const Hole& b) {
        return std::tie(a.x, a.y, a.diameter) < std::tie(b.x, b.y, b.diameter);
    });
    // Holes drilled more than once in one place (every pad on one spot):
    // their distance is less their diameter; one of them stays.
    const auto same = [](const Hole& a, const Hole& b) { return a.x == b.x && a.y == b.y && a.diameter == b.diameter; };
    for (std::size_t i = 1; i < holes.size(); ++i)
        if (same(holes[i - 1], holes[i])) keep_least(rules.hole_to_hole, -holes[i].diameter);
    holes.erase(std::unique(holes.begin(), holes.end(), same), holes.end());
    double widest = 0;
    for (const Hole& h : holes) widest = std::max(widest, h.diameter);
    const double across = reach + widest;
    const std::vector<std::size_t> last = hole_spans(holes, across);
    const double band = across + kBandMargin;
    auto band_of = [&](std::size_t i) { return static_cast<long long>(std::floor(holes[i].y / band)); };
    std::vector<std::pair<long long, std::size_t>> by_band;  // band, hole
    by_band.reserve(holes.size());
    for (std::size_t i = 0; i < holes.size(); ++i) by_band.emplace_back(band_of(i), i);
    std::sort(by_band.begin(), by_band.end());
    // The bands in order, each its holes by number: where each begins in
    // by_band, and each hole's band's place among them.
    std::vector<std::size_t> band_start, band_rank(holes.size());
    for (std::size_t k = 0; k < by_band.size(); ++k) {
        if (k == 0 || by_band[k].first != by_band[k - 1].first) band_start.push_back(k);
        band_rank[by_band[k].second] = band_start.size() - 1;
    }
    band_start.push_back(by_band.size());
    // Each band's first hole after the present one: the holes are taken in
    // turn, so it only moves on, not sought anew for each hole.
    std::vector<std::size_t> after(band_start.begin(), band_start.end() - 1);
    for (std::size_t i = 0; i < last.size(); ++i) {
        const std::size_t own = band_rank[i];
        const long long own_band = by_band[band_start[own]].first;
        for (std::size_t r = own == 0 ? 0 : own - 1; r <= own + 1 && r + 1 < band_start.size(); ++r) {
            if (std::abs(by_band[band_start[r]].first - own_band) > 1) continue;
            std::size_t& first = after[r];
            while (first < band_start[r + 1] && by_band[first].second <= i) ++first;
            for (std::size_t k = first; k < band_start[r + 1] && by_band[k].second <= last[i]; ++k) {
                // The distance between centres is never below their
                // distance along X or Y: a pair that cannot come nearer than
                // the nearest so far, or within reach, is not measured, and
                // once the distance along X alone rules that out, no later
                // hole of the band (farther along X) is.
                const std::size_t j = by_band[k].second;
                const double dx = holes[j].x - holes[i].x, dy = holes[j].y - holes[i].y;
                const double beyond = dx - widest;
                if (beyond > reach || (rules.hole_to_hole && beyond >= *rules.hole_to_hole)) break;
                const double radii = (holes[i].diameter + holes[j].diameter) / 2;
                const double least = std::max(std::abs(dx), std::abs(dy)) - radii;
                if (least > reach || (rules.hole_to_hole && least >= *rules.hole_to_hole)) continue;
                const double d = std::hypot(dx, dy) - radii;
                if (d <= reach) keep_least(rules.hole_to_hole, d);
            }
        }
    }
}

}  // namespace

DesignRules measure_design_rules(const BoardModel& board, const std::vector<Via>& vias, double reach) {
    DesignRules rules;
    RuleItems r;
    // Sized from the board's counts once: an item a pad and a piece of a run.
    std::size_t pads = 0, pieces = 0;
    for (const ModelModule& m : board.modules) pads += m.pads.size();
    for (const ModelRun& run : board.runs) pieces += std::max<std::size_t>(run.points.size(), 2) - 1;
    r.items.reserve(pads + pieces), r.nets.reserve(pads + pieces), r.holes.reserve(pads + vias.size());
    add_pads(board, r, rules);
    add_runs(board, vias, r, rules);
    for (const Hole& h : r.holes) keep_least(rules.hole, h.diameter);
    // The holes first, let go of before the copper's gaps are measured:
    // the two figures are apart, and the copper's grid is the larger.
    measure_hole_gaps(r.holes, reach, rules);
    std::vector<Hole>().swap(r.holes);
    Gaps(r.items, std::move(r.nets), reach, rules);
    return rules;
}

}  // namespace boardkit
