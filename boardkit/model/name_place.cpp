#include "boardkit/model/name_place.h"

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

struct Box {
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

bool overlap(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// Something a name must stay clear of: a box (a pad, a placed name) or a
// stroke of round ends (a track segment, a dot).
struct Obstacle {
    Box bound;
    bool stroke = false;
    long ax = 0, ay = 0, bx = 0, by = 0, radius = 0;
};

double point_box_distance(double x, double y, const Box& b) {
    const double dx = std::max({b.x0 - x, 0.0, x - b.x1}), dy = std::max({b.y0 - y, 0.0, y - b.y1});
    return std::hypot(dx, dy);
}

double point_segment_distance(double px, double py, const Obstacle& s) {
    const double vx = s.bx - s.ax, vy = s.by - s.ay, len2 = vx * vx + vy * vy;
    const double t = len2 == 0 ? 0 : std::clamp(((px - s.ax) * vx + (py - s.ay) * vy) / len2, 0.0, 1.0);
    return std::hypot(px - (s.ax + t * vx), py - (s.ay + t * vy));
}

// Whether the segment crosses one of the box's sides (both ends outside).
bool crosses_box(const Obstacle& s, const Box& b) {
    auto side = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    const double cx[4] = {double(b.x0), double(b.x1), double(b.x1), double(b.x0)};
    const double cy[4] = {double(b.y0), double(b.y0), double(b.y1), double(b.y1)};
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double d1 = side(s.ax, s.ay, s.bx, s.by, cx[i], cy[i]), d2 = side(s.ax, s.ay, s.bx, s.by, cx[j], cy[j]);
        const double d3 = side(cx[i], cy[i], cx[j], cy[j], s.ax, s.ay), d4 = side(cx[i], cy[i], cx[j], cy[j], s.bx, s.by);
        if (((d1 < 0) != (d2 < 0)) && ((d3 < 0) != (d4 < 0))) return true;
    }
    return false;
}

bool hits(const Obstacle& o, const Box& b) {
    if (!overlap(o.bound, b)) return false;
    if (!o.stroke) return true;
    if (point_box_distance(o.ax, o.ay, b) < o.radius || point_box_distance(o.bx, o.by, b) < o.radius) return true;
    if (crosses_box(o, b)) return true;
    const double corners[4][2] = {{double(b.x0), double(b.y0)}, {double(b.x1), double(b.y0)},
                                  {double(b.x1), double(b.y1)}, {double(b.x0), double(b.y1)}};
    for (const auto& c : corners)
        if (point_segment_distance(c[0], c[1], o) < o.radius) return true;
    return false;
}

// The obstacles in square cells over the board: each cell lists the
// obstacles that may reach into it. Cells are sized so that there are
// about as many as obstacles; places off the grid fall in its edge cells.
class ObstacleGrid {
public:
    ObstacleGrid(const Box& area, std::size_t items) : area_(area) {
        const double span = double(area.x1 - area.x0 + 1) * double(area.y1 - area.y0 + 1);
        cell_ = std::max(32L, static_cast<long>(std::ceil(std::sqrt(span / double(std::max<std::size_t>(items, 1))))));
        across_ = (area.x1 - area.x0) / cell_ + 1;
        down_ = (area.y1 - area.y0) / cell_ + 1;
        cells_.resize(static_cast<std::size_t>(across_ * down_));
    }

    void add(const Obstacle& o) {
        const int id = static_cast<int>(obstacles_.size());
        obstacles_.push_back(o);
        seen_.push_back(0);
        if (!o.stroke) return mark(o.bound, id);
        // Along the stroke, a box every half cell: every point of the stroke
        // lies within its radius and a quarter cell of one of them.
        const double length = std::hypot(double(o.bx - o.ax), double(o.by - o.ay));
        const long steps = static_cast<long>(length / (cell_ / 2.0)) + 1, reach = o.radius + cell_ / 4 + 1;
        for (long k = 0; k <= steps; ++k) {
            const long x = o.ax + std::lround(double(o.bx - o.ax) * double(k) / double(steps));
            const long y = o.ay + std::lround(double(o.by - o.ay) * double(k) / double(steps));
            mark({x - reach, y - reach, x + reach, y + reach}, id);
        }
    }

    // How many obstacles the box meets, up to kMostCounted: past that a
    // place is as bad as can be, and a pile of copper at one spot costs no
    // more than that to look at.
    static constexpr int kMostCounted = 64;
    int count(const Box& b) {
        ++query_;
        int met = 0;
        each_cell(b, [&](std::vector<int>& cell) {
            for (int id : cell) {
                if (seen_[static_cast<std::size_t>(id)] == query_) continue;
                seen_[static_cast<std::size_t>(id)] = query_;
                met += hits(obstacles_[static_cast<std::size_t>(id)], b);
                if (met >= kMostCounted) return true;
            }
            return false;
        });
        return met;
    }

private:
    template <class F>
    void each_cell(const Box& b, F&& f) {
        const long cx0 = column(b.x0), cx1 = column(b.x1), cy0 = row(b.y0), cy1 = row(b.y1);
        for (long cy = cy0; cy <= cy1; ++cy)
            for (long cx = cx0; cx <= cx1; ++cx)
                if (f(cells_[static_cast<std::size_t>(cy * across_ + cx)])) return;
    }
    void mark(const Box& b, int id) {
        each_cell(b, [&](std::vector<int>& cell) {
            if (cell.empty() || cell.back() != id) cell.push_back(id);
            return false;
        });
    }
    long column(long x) const { return std::clamp((x - area_.x0) / cell_, 0L, across_ - 1); }
    long row(long y) const { return std::clamp((y - area_.y0) / cell_, 0L, down_ - 1); }

    Box area_;
    long cell_ = 1, across_ = 1, down_ = 1;
    std::vector<std::vector<int>> cells_;
    std::vector<Obstacle> obstacles_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t query_ = 0;
};

Box pad_box(const ModelPad& p) {
    const long hx = std::max(p.size_x, 0) / 2, hy = std::max(p.size_y, 0) / 2;
    return {p.x - hx, p.y - hy, p.x + (std::max(p.size_x, 0) - hx), p.y + (std::max(p.size_y, 0) - hy)};
}

Obstacle stroke(const ModelTrackPoint& a, const ModelTrackPoint& b) {
    const long r = std::max<long>(b.width, 0) / 2 + (std::max<long>(b.width, 0) & 1);
    return {{std::min<long>(a.x, b.x) - r, std::min<long>(a.y, b.y) - r, std::max<long>(a.x, b.x) + r, std::max<long>(a.y, b.y) + r},
            true, a.x, a.y, b.x, b.y, r};
}

// The grid of the board's pads and track pieces.
ObstacleGrid copper_grid(const BoardModel& board) {
    Box area{0, 0, 0, 0};
    std::size_t items = 0;
    auto take = [&](long x, long y) {
        area = items++ == 0 ? Box{x, y, x, y}
                            : Box{std::min(area.x0, x), std::min(area.y0, y), std::max(area.x1, x), std::max(area.y1, y)};
    };
    for (const ModelModule& m : board.modules) {
        take(m.x, m.y);
        for (const ModelPad& p : m.pads) take(p.x, p.y);
    }
    for (const ModelTrackPoint& p : board.track_points) take(p.x, p.y);
    ObstacleGrid grid(area, items);
    for (const ModelModule& m : board.modules)
        for (const ModelPad& p : m.pads) grid.add({pad_box(p)});
    for (const ModelRun& run : board.runs) {
        const auto& pts = run.points;
        if (pts.size() == 1) grid.add(stroke(pts[0], pts[0]));
        for (std::size_t i = 1; i < pts.size(); ++i) grid.add(stroke(pts[i - 1], pts[i]));
    }
    return grid;
}

// What a name must keep clear: its box widened to hold the name as KiCad's
// own font draws it (full cells and the pen's width), and a little room.
Box clear_box(const NamePlace& place, std::size_t characters) {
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
NamePlace best_place(const ModelModule& m, std::size_t index, ObstacleGrid& grid, bool& clear) {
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

}  // namespace

PadExtent pad_extent(const ModelModule& module) {
    PadExtent e;
    for (const ModelPad& p : module.pads) {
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
    BoardNames names;
    names.places.resize(board.modules.size());
    ObstacleGrid grid = copper_grid(board);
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
