// The gaps only a KiCad project carries: copper to the outline, and copper
// to the holes of other nets.
#include <gtest/gtest.h>

#include <optional>

#include "boardkit/model/hole_edge_gaps.h"
#include "tests/support/model_runs.h"

using namespace boardkit;
using fixture::net_point;

namespace {

constexpr double kReach = 20;

ModelPad pad(char net, int x, int y, int drill = 30) {
    ModelPad p;
    if (net != ' ') p.net = std::string(1, net);
    p.shape = drill > 0 ? PadShape::round : PadShape::smd;
    p.size_x = p.size_y = 60;
    p.drill = drill;
    p.x = x, p.y = y;
    return p;
}


// One module of `pads` (net 'A' is 0, 'B' 1, ' ' none), `runs`, and a closed square
// outline from (0,0) to (1000,1000).
BoardModel board(const std::vector<ModelPad>& pads, const std::vector<std::vector<ModelTrackPoint>>& runs) {
    BoardModel b = fixture::one_module_board(pads, runs, 2);
    b.edge_points = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}};
    b.edges = {{std::span<const ModelEdgePoint>(b.edge_points)}};
    return b;
}

}  // namespace

TEST(HoleEdgeGaps, CopperToTheOutlineAndToHolesOfOtherNets) {
    const std::optional<double> none;
    // A row of overlapping drilled pads of A, and of A with one pad of B
    // in its middle: most cells then hold A's copper alone.
    std::vector<ModelPad> row_a, row_ab;
    for (int x = 100; x <= 400; x += 10) row_a.push_back(pad('A', x, 500)), row_ab.push_back(pad(x == 250 ? 'B' : 'A', x, 500));
    const struct {
        const char* what;
        std::vector<ModelPad> pads;
        std::vector<std::vector<ModelTrackPoint>> runs;
        std::optional<double> edge, hole;
    } cases[] = {
            {"nothing near", {pad('A', 500, 500)}, {}, none, none},
            {"a pad 12 mils in from the left edge", {pad('A', 42, 500)}, {}, 12.0, none},
            {"the pad after one far in, 15 mils below the top edge", {pad('A', 500, 500), pad('B', 500, 955)}, {}, 15.0, none},
            {"a track of B 10 mils from a hole of A, past its ring", {pad('A', 500, 500)},
             {{net_point(400, 535, 10, 1), net_point(600, 535, 10, 1)}}, none, 15.0},
            {"the same track of A: its own net", {pad('A', 500, 500)},
             {{net_point(400, 535, 10, 0), net_point(600, 535, 10, 0)}}, none, none},
            {"a pad of no net 5 mils from another's hole", {pad(' ', 500, 500, 0), pad(' ', 560, 500, 50)}, {}, none, 5.0},
            {"an SMD pad has no hole", {pad('A', 500, 500, 0), pad('B', 580, 500, 0)}, {}, none, none},
            {"a short track of B among the holes of a row of A", row_a,
             {{net_point(245, 535, 10, 1), net_point(255, 535, 10, 1)}}, none, 15.0},
            {"a row of A holes alone", row_a, {}, none, none},
            {"a pad of B overlapping the row's holes", row_ab, {}, none, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HoleEdgeGaps gaps = measure_hole_edge_gaps(board(c.pads, c.runs), {}, kReach);
        EXPECT_NEAR(gaps.copper_to_edge.value_or(-1), c.edge.value_or(-1), 1e-6);
        EXPECT_NEAR(gaps.copper_to_hole.value_or(-1), c.hole.value_or(-1), 1e-6);
    }
}

// A via's hole keeps its gap to the copper of other nets, not to its own dot.
TEST(HoleEdgeGaps, AViaHoleAndItsOwnCopper) {
    BoardModel b = board({pad('A', 100, 500)}, {{net_point(500, 500, 40, 1)}, {net_point(400, 530, 10, 0), net_point(700, 530, 10, 0)}});
    const HoleEdgeGaps gaps = measure_hole_edge_gaps(b, {Via{0, {500, 500, 0.02}}}, kReach);
    ASSERT_TRUE(gaps.copper_to_hole);
    EXPECT_NEAR(*gaps.copper_to_hole, 30 - 5 - 10, 1e-6);  // the track's edge 25 up, the hole's 10 round
}
