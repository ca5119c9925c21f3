// The design rules measured from a board's own copper and holes: which
// pairs count (different nets that do not touch, holes of any net), and
// the figures by shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <string>

#include "boardkit/model/design_rules.h"
#include "tests/support/model_runs.h"

using namespace boardkit;
using fixture::net_point;

namespace {

constexpr double kReach = 20;

ModelPad pad(int net, int x, int y, PadShape shape = PadShape::round, int sx = 60, int sy = 60, int drill = 35) {
    ModelPad p;
    p.net = net < 0 ? "" : std::string(1, static_cast<char>('A' + net));
    p.shape = shape;
    p.size_x = sx, p.size_y = sy;
    p.drill = drill;
    p.x = x, p.y = y;
    return p;
}


// One module of `pads` (nets by letter: 0 is A), and `runs`.
BoardModel board(const std::vector<ModelPad>& pads, const std::vector<std::vector<ModelTrackPoint>>& runs) {
    return fixture::one_module_board(pads, runs);
}

struct Case {
    const char* what;
    std::vector<ModelPad> pads;
    std::vector<std::vector<ModelTrackPoint>> runs;
    std::optional<double> clearance, hole_to_hole, annular_ring, track_width;
};

TEST(DesignRules, GapsHolesRingsAndTracks) {
    const std::optional<double> none;
    const Case cases[] = {
            {"round pads of two nets 10 mils apart", {pad(0, 0, 0), pad(1, 70, 0)}, {}, 10.0, none, 12.5, none},
            {"the same pads of one net: no gap, holes 20 apart", {pad(0, 0, 0), pad(0, 55, 0)}, {}, none, 20.0, 12.5, none},
            {"pads of two nets that touch: a short, no gap", {pad(0, 0, 0), pad(1, 60, 0)}, {}, none, none, 12.5, none},
            {"holes of two nets closer than the pads' gap", {pad(0, 0, 0, PadShape::round, 60, 60, 50), pad(1, 66, 0, PadShape::round, 60, 60, 50)},
             {}, 6.0, 16.0, 5.0, none},
            {"a track of B 8 mils above a square pad of A",
             {pad(0, 0, 0, PadShape::rectangle, 60, 60, 0), pad(1, 500, 0)},
             {{net_point(-100, 44, 12, 1), net_point(100, 44, 12, 1)}}, 8.0, none, 12.5, 12.0},
            {"a track of B 6 mils past a square pad's corner",
             {pad(0, 0, 0, PadShape::rectangle, 60, 60, 0), pad(1, 500, 0)},
             {{net_point(30 + 6 + 6, -100, 12, 1), net_point(42, 100, 12, 1)}}, 6.0, none, 12.5, 12.0},
            {"an oval pad and a dot of no net beyond its end",
             {pad(0, 0, 0, PadShape::obround, 100, 40, 0)},
             {{net_point(50 + 7 + 5, 0, 10, -1)}}, 7.0, none, none, 10.0},
            {"copper farther than the reach is not measured", {pad(0, 0, 0), pad(1, 100, 0)}, {}, none, none, 12.5, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DesignRules r = measure_design_rules(board(c.pads, c.runs), {}, kReach);
        ASSERT_EQ(r.clearance.has_value(), c.clearance.has_value());
        if (c.clearance) {
            EXPECT_NEAR(*r.clearance, *c.clearance, 1e-9);
        }
        ASSERT_EQ(r.hole_to_hole.has_value(), c.hole_to_hole.has_value());
        if (c.hole_to_hole) {
            EXPECT_NEAR(*r.hole_to_hole, *c.hole_to_hole, 1e-9);
        }
        EXPECT_EQ(r.annular_ring, c.annular_ring);
        EXPECT_EQ(r.track_width, c.track_width);
    }
}

// A via is copper on every layer with its hole: its width, its ring (below
// zero when the hole is the wider) and its hole count; a dot that is not a
// via is a track.
TEST(DesignRules, Vias) {
    const BoardModel b = board({pad(0, 0, 0, PadShape::round, 60, 60, 40)},
                               {{net_point(1000, 0, 20, 0)}, {net_point(2000, 0, 16, 0)}, {net_point(1000, 30, 12, 1), net_point(1200, 30, 12, 1)}});
    const DesignRules r = measure_design_rules(b, {{0, {1000, 0, 0.028}}}, kReach);
    EXPECT_EQ(r.via_width, 20.0);
    EXPECT_NEAR(*r.annular_ring, -4.0, 1e-9);
    EXPECT_NEAR(*r.hole, 28.0, 1e-9);
    EXPECT_EQ(r.track_width, 12.0);  // the dot of 16 and the track of 12; the via is no track
    ASSERT_TRUE(r.clearance.has_value());
    EXPECT_NEAR(*r.clearance, 30 - 10 - 6, 1e-9);  // the via on layer 1 too, next to the track of B
}

// Copper piled, along one line and crossing, n runs of it, with the one
// gap that counts known: the copies, the overlapping tracks and the
// crossings touch, so the clearance is what lies beside them, or between
// the ends of tracks of A and B along the line (15 mils from centre to
// centre, a gap of 5).
struct Crowd {
    const char* what;
    double clearance;
};

BoardModel crowd(const std::string& kind, int n) {
    std::vector<ModelPad> pads;
    std::vector<std::vector<ModelTrackPoint>> runs;
    for (int i = 0; i < n; ++i) {
        if (kind == "piled") runs.push_back(i % 2 ? std::vector{net_point(0, 0, 12, 0), net_point(1000, 0, 12, 0)}
                                                  : std::vector{net_point(1000, 0, 12, 0), net_point(0, 0, 12, 0)});
        if (kind == "along one line") runs.push_back({net_point(i % 10000 * 3, 0, 10, i % 2), net_point(i % 10000 * 3 + 300, 0, 10, i % 2)});
        if (kind == "crossing") {
            // Tracks 2 mils wide, 4 apart, across the whole board.
            const int at = (i / 2) * 4 - 32766;
            runs.push_back(i % 2 ? std::vector{net_point(at, -32766, 2, 2), net_point(at, 32766, 2, 2)}
                                 : std::vector{net_point(-32766, at, 2, (i / 2) % 2), net_point(32766, at, 2, (i / 2) % 2)});
        }
        if (kind == "on one spot") pads.push_back(pad(i % 2, 500, 500, PadShape::rectangle, 40, 40, 0));
    }
    if (kind == "piled") runs.push_back({net_point(0, 19, 12, 1), net_point(1000, 19, 12, 1)});                  // 7 from the pile
    if (kind == "along one line") runs.push_back({net_point(0, 19, 10, 2), net_point(1000, 19, 10, 2)});         // 9 from the line
    if (kind == "on one spot") pads.push_back(pad(2, 551, 500, PadShape::rectangle, 40, 40, 0));        // 11 from the spot
    return board(pads, runs);
}

TEST(DesignRules, CrowdedCopperAtTheLimitsIsMeasuredFast) {
    const Crowd cases[] = {{"piled", 7}, {"along one line", 5}, {"crossing", 2}, {"on one spot", 11}};
    for (const Crowd& c : cases) {
        SCOPED_TRACE(c.what);
        const BoardModel b = crowd(c.what, std::string(c.what) == "on one spot" ? 5000 : 32767);
        const auto start = std::chrono::steady_clock::now();
        const DesignRules r = measure_design_rules(b, {}, kReach);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
        ASSERT_TRUE(r.clearance.has_value());
        EXPECT_NEAR(*r.clearance, c.clearance, 1e-9);
    }
}

// The least gap of a board by every pair of its strokes, for comparison:
// two strokes touch where their centre lines cross or come within their
// radii; else the gap is the nearest of their ends to the other's line.
double nearest_point(double px, double py, const ModelTrackPoint& a, const ModelTrackPoint& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    const double t = length2 == 0 ? 0 : std::clamp(((px - a.x) * dx + (py - a.y) * dy) / length2, 0.0, 1.0);
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

bool lines_cross(const ModelTrackPoint& a, const ModelTrackPoint& b, const ModelTrackPoint& c, const ModelTrackPoint& d) {
    const auto side = [](const ModelTrackPoint& p, const ModelTrackPoint& q, const ModelTrackPoint& r) {
        const long long v = static_cast<long long>(q.x - p.x) * (r.y - p.y) - static_cast<long long>(q.y - p.y) * (r.x - p.x);
        return (v > 0) - (v < 0);
    };
    return side(a, b, c) * side(a, b, d) < 0 && side(c, d, a) * side(c, d, b) < 0;
}

std::optional<double> least_gap_pair_by_pair(const std::vector<std::vector<ModelTrackPoint>>& runs) {
    std::optional<double> least;
    for (std::size_t i = 0; i < runs.size(); ++i)
        for (std::size_t j = i + 1; j < runs.size(); ++j) {
            const auto &p = runs[i], &q = runs[j];
            if (p.back().net_index == q.back().net_index && p.back().net_index >= 0) continue;
            const double d = std::min({nearest_point(p.front().x, p.front().y, q.front(), q.back()),
                                       nearest_point(p.back().x, p.back().y, q.front(), q.back()),
                                       nearest_point(q.front().x, q.front().y, p.front(), p.back()),
                                       nearest_point(q.back().x, q.back().y, p.front(), p.back())});
            const double g = d - (p.back().width + q.back().width) / 2.0;
            if (g <= 1e-9 || lines_cross(p.front(), p.back(), q.front(), q.back()) || g > kReach) continue;
            if (!least || g < *least) least = g;
        }
    return least;
}

// Short tracks of many widths and big dots heaped on a small board, of
// two nets and of none, too many near each other for a cell to be swept:
// measured by their ends, the least gap is still that of every pair.
TEST(DesignRules, HeapedCopperHasTheGapOfEveryPair) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> place(0, 400), step(-40, 40), width(1, 6);
    std::vector<std::vector<ModelTrackPoint>> runs;
    for (int i = 0; i < 2500; ++i) {
        const int x = place(rng), y = place(rng), w = 2 * width(rng), net = i % 3 - 1;
        if (i % 50 == 0) runs.push_back({net_point(x, y, 60, net)});
        else runs.push_back({net_point(x, y, w, net), net_point(x + step(rng), y + step(rng), w, net)});
    }
    const DesignRules r = measure_design_rules(board({}, runs), {}, kReach);
    const std::optional<double> expected = least_gap_pair_by_pair(runs);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(r.clearance.has_value());
    EXPECT_NEAR(*r.clearance, *expected, 1e-9);
    EXPECT_FALSE(r.nets_apart);
}

// Drilled pads strewn over a few of the bands the holes are sought in,
// one drilled twice in one place, many times over: the least distance
// between holes is that of the nearest pair.
TEST(DesignRules, StrewnHolesHaveTheDistanceOfTheNearestPair) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> place(0, 300), drill(10, 60);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<ModelPad> strewn;
        for (int i = 0; i < 8; ++i) strewn.push_back(pad(i % 2, place(rng), place(rng), PadShape::round, 200, 200, drill(rng)));
        if (trial % 10 == 0) strewn.push_back(strewn[3]);
        std::optional<double> least;
        for (std::size_t i = 0; i < strewn.size(); ++i)
            for (std::size_t j = i + 1; j < strewn.size(); ++j) {
                const double d = std::hypot(double(strewn[j].x - strewn[i].x), double(strewn[j].y - strewn[i].y)) -
                                 (strewn[i].drill + strewn[j].drill) / 2.0;
                if (d <= kReach && (!least || d < *least)) least = d;
            }
        const DesignRules r = measure_design_rules(board(strewn, {}), {}, kReach);
        ASSERT_EQ(r.hole_to_hole.has_value(), least.has_value()) << trial;
        if (least) {
            EXPECT_EQ(*r.hole_to_hole, *least) << trial;
        }
    }
}

// Whether all touching copper is of one net: what lets an export skip the
// islands of the check. A touch of two nets, of copper of no net, or of
// copies of two nets lying on one another says no.
TEST(DesignRules, NetsApartOnlyWhereNoTwoNetsTouch) {
    struct Apart {
        const char* what;
        std::vector<ModelPad> pads;
        std::vector<std::vector<ModelTrackPoint>> runs;
        bool apart;
    };
    const Apart cases[] = {
            {"pads of two nets 10 mils apart", {pad(0, 0, 0), pad(1, 70, 0)}, {}, true},
            {"a track of A on pad A beside pad B", {pad(0, 0, 0), pad(1, 200, 0)}, {{net_point(0, 0, 10, 0), net_point(0, 100, 10, 0)}}, true},
            {"pads of two nets that touch", {pad(0, 0, 0), pad(1, 60, 0)}, {}, false},
            {"a track of no net on pad A", {pad(0, 0, 0)}, {{net_point(0, 0, 10, -1), net_point(0, 100, 10, -1)}}, false},
            {"a track of B on pad A", {pad(0, 0, 0), pad(1, 500, 0)}, {{net_point(0, 0, 10, 1), net_point(0, 100, 10, 1)}}, false},
            {"one dot twice, of A and of B", {pad(0, 0, 0), pad(1, 500, 0)}, {{net_point(200, 0, 10, 0)}, {net_point(200, 0, 10, 1)}}, false},
    };
    for (const Apart& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(measure_design_rules(board(c.pads, c.runs), {}, kReach).nets_apart, c.apart);
    }
    EXPECT_FALSE(measure_design_rules(crowd("crossing", 2000), {}, kReach).nets_apart);
    // Tracks of two nets one above the other, 2 mils apart, too many side
    // by side along X to sweep: measured by their ends alone, which does
    // not tell whether copper of two nets touches.
    std::vector<std::vector<ModelTrackPoint>> rows;
    for (int i = 0; i < 2000; ++i) rows.push_back({net_point(0, i * 3, 1, i % 2), net_point(100, i * 3, 1, i % 2)});
    const DesignRules side_by_side = measure_design_rules(board({}, rows), {}, kReach);
    ASSERT_TRUE(side_by_side.clearance.has_value());
    EXPECT_NEAR(*side_by_side.clearance, 2.0, 1e-9);
    EXPECT_FALSE(side_by_side.nets_apart);
}

}  // namespace
