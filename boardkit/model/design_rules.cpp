#include "boardkit/model/design_rules.h"

#include <algorithm>
#include <cmath>

#include "boardkit/model/board_copper.h"

namespace boardkit {

namespace {

using namespace copper;

// Copper packed so tightly that its pairs pass this many is not measured
// further: what was found so far stands.
constexpr long long kMostTests = 200'000'000;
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
// lie within that of each other.
Copper widened(const Copper& c, long long by) {
    if (c.box()) return Copper(c.ax, c.ay, c.bx + by, c.by + by, Copper::kBox, c.layers);
    return stroke(c.ax, c.ay, c.bx, c.by, c.r + by, c.layers);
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

// Gaps: items of different nets within `reach` of each other that do not
// touch, cell by cell of a grid over the widened copper. A cell's items are
// taken in order of their left side, so that each meets only those whose
// widened copper overlaps it along X.
void measure_gaps(std::vector<Copper>& items, const std::vector<int>& nets, double reach, DesignRules& rules) {
    const long long widen = static_cast<long long>(std::ceil(kScale * reach / 2));
    for (Copper& c : items) c = widened(c, widen);
    const std::vector<Copper>& wide = items;
    const Grid grid(wide, false);
    long long tests = 0;
    struct Item {
        Copper wide;
        int net;
    };
    std::vector<Item> local;          // a cell's items, by their left side
    std::vector<std::size_t> other;   // the next of them on another net than each
    for (std::size_t cell = 0; cell < grid.cells() && tests <= kMostTests; ++cell) {
        const long long n = grid.end(cell) - grid.begin(cell);
        tests += n * (n - 1) / 2;
        local.clear();
        for (const int* i = grid.begin(cell); i != grid.end(cell); ++i) local.push_back({wide[*i], nets[*i]});
        std::sort(local.begin(), local.end(), [](const Item& a, const Item& b) { return a.wide.left < b.wide.left; });
        other.assign(local.size(), local.size());
        for (std::size_t k = local.size(); k-- > 1;)
            other[k - 1] = local[k].net != local[k - 1].net ? k : other[k];
        for (std::size_t i = 0; i < local.size(); ++i) {
            const Item& p = local[i];
            for (std::size_t j = i + 1; j < local.size(); ++j) {
                // A run of items on p's own net is passed over at once.
                if (local[j].net == p.net && p.net >= 0) j = other[j];
                if (j == local.size() || local[j].wide.left > p.wide.right) break;
                const Item& q = local[j];
                if (!p.wide.near(q.wide)) continue;
                const Copper a = narrowed(p.wide, widen), b = narrowed(q.wide, widen);
                if (copper_touches(a, b)) continue;
                const double g = gap(a, b) / kScale;
                if (g <= reach) keep_least(rules.clearance, g);
            }
        }
    }
}

// The last hole each hole, nearest first along X, is measured against:
// those after it that lie within `across` along X, until the pairs so
// counted pass kMostTests (the holes past that are not measured).
std::vector<std::size_t> hole_spans(const std::vector<Hole>& holes, double across) {
    std::vector<std::size_t> last;
    last.reserve(holes.size());
    long long tests = 0;
    for (std::size_t i = 0, j = 0; i < holes.size() && tests <= kMostTests; ++i) {
        j = std::max(j, i);
        while (j + 1 < holes.size() && holes[j + 1].x - holes[i].x <= across) ++j;
        last.push_back(j);
        tests += static_cast<long long>(j - i);
    }
    return last;
}

// Holes, nearest first along X, each measured against those after it
// within reach along X. Those pairs are sought in bands along Y as wide as
// the reach, a hole's own band and the two beside it, for a pair farther
// apart along Y cannot come within reach.
void measure_hole_gaps(std::vector<Hole>& holes, double reach, DesignRules& rules) {
    std::sort(holes.begin(), holes.end(), [](const Hole& a, const Hole& b) { return a.x < b.x; });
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
    for (std::size_t i = 0; i < last.size(); ++i)
        for (long long b = band_of(i) - 1; b <= band_of(i) + 1; ++b)
            for (auto k = std::upper_bound(by_band.begin(), by_band.end(), std::pair(b, i));
                 k != by_band.end() && k->first == b && k->second <= last[i]; ++k) {
                // The distance between centres is never below their
                // distance along X or Y: a pair that cannot come nearer than
                // the nearest so far, or within reach, is not measured, and
                // once the distance along X alone rules that out, no later
                // hole of the band (farther along X) is.
                const std::size_t j = k->second;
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

}  // namespace

DesignRules measure_design_rules(const BoardModel& board, const std::vector<Via>& vias, double reach) {
    DesignRules rules;
    RuleItems r;
    add_pads(board, r, rules);
    add_runs(board, vias, r, rules);
    for (const Hole& h : r.holes) keep_least(rules.hole, h.diameter);
    measure_gaps(r.items, r.nets, reach, rules);
    measure_hole_gaps(r.holes, reach, rules);
    return rules;
}

}  // namespace boardkit
