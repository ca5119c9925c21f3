// The check of a board's copper on models made in the test: where copper
// touches (shapes, sizes, layers, half widths), and each finding.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "boardkit/model/board_check.h"
#include "boardkit/model/board_copper.h"
#include "tests/support/model_runs.h"

using namespace boardkit;

namespace {

ModelPad pad(std::string net, int x, int y, PadShape shape = PadShape::round, int sx = 60, int sy = 60, int drill = 35) {
    ModelPad p;
    p.name = "1";
    p.net = std::move(net);
    p.shape = shape;
    p.size_x = sx, p.size_y = sy;
    p.drill = drill;
    p.x = x, p.y = y;
    return p;
}

ModelTrackPoint point(int x, int y, int layer = 1, int width = 12, NetId net = 0) {
    ModelTrackPoint p;
    p.x = x, p.y = y;
    p.layer = layer;
    p.width = width;
    p.net = std::move(net);
    return p;
}

// A board of one module holding `pads`, their NetIds 24, 36, 48...
BoardModel board(std::vector<ModelPad> pads, const std::vector<std::vector<ModelTrackPoint>>& runs) {
    BoardModel b;
    b.modules.resize(1);
    b.modules[0].names = {{"U1", 60, 50}};
    for (std::size_t i = 0; i < pads.size(); ++i) {
        pads[i].name = std::to_string(i + 1);
        pads[i].id = static_cast<NetId>(24 + 12 * i);
    }
    b.modules[0].pads = std::move(pads);
    fixture::add_runs(b, runs);
    return b;
}
// Marks every point of run `r` a zone point.
void make_zone(BoardModel& b, std::size_t r) {
    const ModelRun& run = b.runs[r];
    for (std::size_t i = 0; i < run.points.size(); ++i)
        b.track_points[static_cast<std::size_t>(run.points.data() - b.track_points.data()) + i].zone = true;
}
NetId id_of(int pad) { return static_cast<NetId>(24 + 12 * pad); }

struct Touch {
    const char* what;
    ModelPad tested;  // net "B"
    ModelTrackPoint from, to;  // the track from pad "A" at from, past or onto the tested pad
    bool touches;
};

// A track starts on a round pad of net A and runs at or past a pad of net B:
// a short when the copper of the two touches, at exactly the limit too.
TEST(BoardCheck, CopperTouchesByShapeSizeAndLayer) {
    const Touch cases[] = {
            {"round, track at radius plus half width", pad("B", 0, 0), point(-300, 42, 1, 24), point(300, 42, 1, 24), true},
            {"round, one mil further", pad("B", 0, 0), point(-300, 43, 1, 24), point(300, 43, 1, 24), false},
            {"round, odd width reaches half a mil", pad("B", 0, 0), point(-300, 36, 1, 13), point(300, 36, 1, 13), true},
            {"round, odd width one mil further", pad("B", 0, 0), point(-300, 37, 1, 13), point(300, 37, 1, 13), false},
            {"rectangle side", pad("B", 0, 0, PadShape::rectangle, 60, 40), point(-300, 26), point(300, 26), true},
            {"rectangle side, one mil off", pad("B", 0, 0, PadShape::rectangle, 60, 40), point(-300, 27), point(300, 27),
             false},
            {"rectangle corner, end at distance 5", pad("B", 0, 0, PadShape::rectangle, 60, 40), point(-300, 300, 1, 10),
             point(33, 24, 1, 10), true},
            {"rectangle corner, end past it", pad("B", 0, 0, PadShape::rectangle, 60, 40), point(-300, 300, 1, 10),
             point(33, 25, 1, 10), false},
            {"track ends inside a rectangle", pad("B", 0, 0, PadShape::finger, 200, 40), point(-300, 0), point(0, 0), true},
            {"obround cap", pad("B", 0, 0, PadShape::obround, 100, 40), point(-300, 300, 1, 10), point(45, 20, 1, 10), true},
            {"obround cap, thinner track", pad("B", 0, 0, PadShape::obround, 100, 40), point(-300, 300, 1, 8),
             point(45, 20, 1, 8), false},
            {"upright obround", pad("B", 0, 0, PadShape::obround, 40, 100), point(-300, 45, 1, 10), point(-20, 45, 1, 10),
             true},
            {"round of two sizes is an oval", pad("B", 0, 0, PadShape::round, 40, 100), point(-300, 45, 1, 10),
             point(-20, 45, 1, 10), true},
            {"round of two sizes is no circle", pad("B", 0, 0, PadShape::round, 40, 100), point(-300, 45, 1, 10),
             point(-26, 45, 1, 10), false},
            {"SMD pad, track on layer 2", pad("B", 0, 0, PadShape::smd, 60, 60, 0), point(-300, 0, 2), point(300, 0, 2),
             false},
            {"SMD pad, track on layer 1", pad("B", 0, 0, PadShape::smd, 60, 60, 0), point(-300, 0, 1), point(300, 0, 1),
             true},
            {"drilled pad on an inner layer", pad("B", 0, 0), point(-300, 0, 7), point(300, 0, 7), true},
            {"undrilled round pad, layer 2", pad("B", 0, 0, PadShape::round, 60, 60, 0), point(-300, 0, 2),
             point(300, 0, 2), false},
            {"diagonal track grazing a round pad", pad("B", 0, 0), point(-300, -300 + 50), point(300, 300 + 50), true},
            {"diagonal track clear of a round pad", pad("B", 0, 0), point(-300, -300 + 52), point(300, 300 + 52), false},
    };
    for (const Touch& c : cases) {
        ModelTrackPoint from = c.from, to = c.to;
        from.net = to.net = id_of(0);
        // Pad A is a drilled round pad under the track's start, on every layer.
        BoardModel b = board({pad("A", from.x, from.y), c.tested}, {{from, to}});
        const BoardCheck check = check_board(b, {});
        EXPECT_EQ(check.shorts.size(), c.touches ? 1u : 0u) << c.what;
    }
}

// Copper along X or Y (boxes, dots, tracks across and up) is measured by
// the gaps between its boxes; it must touch exactly where the tests of its
// sides and ends say, at the limit too. Small places, so that many pairs
// lie exactly at their reach.
TEST(BoardCheck, UprightCopperTouchesWhereItsSidesSay) {
    using namespace boardkit::copper;
    const auto by_sides = [](const Copper& p, const Copper& q) {
        if (!p.near(q)) return false;
        if (p.box() && q.box()) return copper_touches(p, q);
        if (p.box()) return segment_near_box(q.a(), q.b(), p, q.r);
        if (q.box()) return segment_near_box(p.a(), p.b(), q, p.r);
        return segments_near(p.a(), p.b(), q.a(), q.b(), static_cast<long long>(p.r) + q.r);
    };
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> at(-12, 12), size(-2, 8), kind(0, 3);
    const auto some = [&] {
        const int x = at(rng), y = at(rng), k = kind(rng);
        if (k == 0) return Copper(x, y, size(rng), size(rng), Copper::kBox, 1);     // a box, its sides either way round
        const int r = std::abs(size(rng));
        if (k == 1) return stroke(x, y, x, y, r, 1);                              // a dot
        if (k == 2) return stroke(x, y, x + at(rng), y, r, 1);                    // across
        return stroke(x, y, x, y + at(rng), r, 1);                                // up
    };
    int touching = 0;
    for (int i = 0; i < 200000; ++i) {
        const Copper p = some(), q = some();
        ASSERT_EQ(copper_touches(p, q), by_sides(p, q)) << p.ax << "," << p.ay << " " << p.bx << "," << p.by << " r" << p.r
                                                        << " / " << q.ax << "," << q.ay << " " << q.bx << "," << q.by << " r" << q.r;
        touching += copper_touches(p, q);
    }
    EXPECT_GT(touching, 10000);
    EXPECT_LT(touching, 190000);
}

TEST(BoardCheck, CrossingTracksJoinAndParallelOnesDoNot) {
    // Track 1 from pad A (0,0) to (400,0); track 2 crosses it from (200,-200)
    // to (200,200), where pad B stands; a third runs parallel 13 mils away.
    const ModelPad a = pad("A", 0, 0), b2 = pad("B", 200, 200), c = pad("C", 150, 500);
    BoardModel b = board({a, b2, c}, {{point(0, 0), point(400, 0)}, {point(200, -200), point(200, 200)},
                                      {point(50, 13), point(150, 13), point(150, 500)}});
    const BoardCheck check = check_board(b, {});
    ASSERT_EQ(check.shorts.size(), 1u);
    EXPECT_EQ(check.shorts[0].nets, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(check.shorts[0].pieces.size(), 2u);
}

TEST(BoardCheck, ShortsListTheirNetsPadsAndPieces) {
    // A: pads 1 and 2 joined; a zone over pads of A and B; pad 4 of no net
    // on a track of C.
    BoardModel b = board({pad("A", 0, 0), pad("A", 500, 0), pad("B", 1000, 0), pad("", 0, 1000), pad("C", 500, 1000)},
                         {{point(0, 0, 1, 12, id_of(0)), point(500, 0, 1, 12, id_of(0))},
                          {point(500, 0, 2, 10), point(1000, 0, 2, 10)},
                          {point(0, 1000, 1, 12, id_of(4)), point(500, 1000, 1, 12, id_of(4))}});
    make_zone(b, 1);
    const BoardCheck check = check_board(b, {});
    ASSERT_EQ(check.shorts.size(), 2u);
    EXPECT_EQ(check.shorts[0].nets, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(check.shorts[0].pads.size(), 3u);
    EXPECT_EQ(check.shorts[0].pieces.size(), 2u);
    EXPECT_EQ(check.shorts[1].nets, (std::vector<std::string>{"C", ""}));
    EXPECT_TRUE(check.mismatches.empty());  // every track is in an island holding its own net
    EXPECT_EQ(check.errors(), 2);
}

TEST(BoardCheck, MismatchIsATrackNamingANetItsIslandLacks) {
    // Run 0 joins two pads of A but names pad 2 (B); run 1 lies on no pad
    // and names A; run 2 names a pad of no net; run 3 is of no net.
    BoardModel b = board({pad("A", 0, 0), pad("A", 500, 0), pad("B", 3000, 3000), pad("", 2000, 0)},
                         {{point(0, 0, 1, 12, id_of(2)), point(250, 0, 1, 12, id_of(2)), point(500, 0, 1, 12, id_of(2))},
                          {point(0, 2000, 1, 12, id_of(0)), point(500, 2000, 1, 12, id_of(0))},
                          {point(0, 0, 1, 12, id_of(3)), point(0, -500, 1, 12, id_of(3))},
                          {point(500, 0), point(500, -500)}});
    const BoardCheck check = check_board(b, {});
    ASSERT_EQ(check.mismatches.size(), 1u);
    EXPECT_EQ(check.mismatches[0].piece.run, 0);
    EXPECT_EQ(check.mismatches[0].piece.point, 1);
    EXPECT_EQ(check.mismatches[0].named.pad, 2);
    EXPECT_EQ(check.mismatches[0].island_nets, (std::vector<std::string>{"A"}));
    EXPECT_TRUE(check.shorts.empty());
}

TEST(BoardCheck, NetIdsNamingNoPadAreCountedByValue) {
    BoardModel b = board({pad("A", 0, 0)}, {{point(0, 0, 1, 12, 999), point(100, 0, 1, 12, 999)},
                                            {point(0, 0, 1, 12, 25), point(0, 100, 1, 12, 999)},
                                            {point(0, 0, 1, 12, id_of(0))}});
    const BoardCheck check = check_board(b, {});
    ASSERT_EQ(check.unknown_ids.size(), 2u);
    EXPECT_EQ(check.unknown_ids[0].id, 999);
    EXPECT_EQ(check.unknown_ids[0].points, 3);
    EXPECT_EQ(check.unknown_ids[0].runs, (std::vector<int>{0, 1}));
    EXPECT_EQ(check.unknown_ids[1].id, 25);  // between pad NetIds, still none
    EXPECT_EQ(check.unknown_ids[1].first.run, 1);
    EXPECT_EQ(check.unknown_ids[1].first.point, 0);
    EXPECT_EQ(check.errors(), 2);
}

TEST(BoardCheck, OpensListThePadsOfEachPart) {
    // Net A: pads 0 and 2 joined, 1 and 4 joined, 3 alone. Net B: one pad.
    BoardModel b = board({pad("A", 0, 0), pad("A", 1000, 0), pad("A", 0, 500), pad("A", 2000, 0), pad("A", 1000, 500),
                          pad("B", 3000, 0)},
                         {{point(0, 0), point(0, 500)}, {point(1000, 0), point(1000, 500)}});
    const BoardCheck check = check_board(b, {});
    ASSERT_EQ(check.opens.size(), 1u);
    EXPECT_EQ(check.opens[0].net, "A");
    ASSERT_EQ(check.opens[0].parts.size(), 3u);
    auto pads = [](const std::vector<ModelNetPad>& part) {
        std::vector<int> out;
        for (const ModelNetPad& p : part) out.push_back(p.pad);
        return out;
    };
    EXPECT_EQ(pads(check.opens[0].parts[0]), (std::vector<int>{0, 2}));
    EXPECT_EQ(pads(check.opens[0].parts[1]), (std::vector<int>{1, 4}));
    EXPECT_EQ(pads(check.opens[0].parts[2]), (std::vector<int>{3}));
    EXPECT_EQ(check.errors(), 0);
}

TEST(BoardCheck, DanglingEndsAndTheLandedShare) {
    // Run 0: pad to nowhere. Run 1: ends on run 0's middle and on a pad.
    // Run 2: changes layer at its middle point, which then dangles on both
    // sides. Run 3: a lone dot. Run 4: a zone stroke in the air.
    BoardModel b = board({pad("A", 0, 0), pad("A", 2000, 0)},
                         {{point(0, 0), point(1000, 0)},
                          {point(500, 0), point(500, 500), point(2000, 0)},
                          {point(0, 2000, 1), point(500, 2000, 1), point(1000, 2000, 2)},
                          {point(3000, 3000)},
                          {point(4000, 0), point(4000, 500)}});
    make_zone(b, 4);
    const BoardCheck check = check_board(b, {});
    std::vector<std::pair<int, int>> loose;
    for (const DanglingFinding& d : check.dangling) loose.push_back({d.piece.run, d.point});
    EXPECT_EQ(loose, (std::vector<std::pair<int, int>>{{0, 1}, {2, 0}, {2, 1}, {2, 1}, {2, 2}, {3, 0}, {4, 0}, {4, 1}}));
    EXPECT_EQ(check.track_ends, 6);  // runs 0, 1 and 2; not the dot, not the zone
    EXPECT_EQ(check.landed_ends, 3);
}

TEST(BoardCheck, DotsOnHolesJoinTheLayers) {
    // Two SMD pads of A, joined by layer 1 to a dot, layer 2 to another dot,
    // layer 1 on to the second pad. The dots join layers only on holes.
    const ModelPad smd1 = pad("A", 0, 0, PadShape::smd, 60, 60, 0), smd2 = pad("A", 2000, 0, PadShape::smd, 60, 60, 0);
    const BoardModel b = board({smd1, smd2}, {{point(0, 0, 1), point(500, 0, 1)},
                                              {point(500, 0, 1, 30)},
                                              {point(500, 0, 2), point(1500, 0, 2)},
                                              {point(1500, 0, 1, 30)},
                                              {point(1500, 0, 1), point(2000, 0, 1)}});
    const BoardCheck open = check_board(b, {});
    EXPECT_EQ(open.opens.size(), 1u);
    EXPECT_EQ(open.dangling.size(), 2u);  // the layer 2 track's ends
    EXPECT_EQ(open.vias, 0);
    const BoardCheck joined = check_board(b, sort_holes(b, {{500, 0, 0.028}, {1500, 0, 0.028}, {9, 9, 0.028}}).vias);
    EXPECT_TRUE(joined.opens.empty());
    EXPECT_TRUE(joined.dangling.empty());
    EXPECT_EQ(joined.vias, 2);
}

// A drill file's holes by the via rule: under an SMD pad with a dot a via,
// under an SMD pad alone left out and named, under a drilled pad the pad's
// own, on no pad a hole of its own.
TEST(BoardCheck, HolesUnderSmdPadsAloneAreLeftOutAndNamed) {
    std::vector<ModelPad> pads = {pad("A", 0, 0, PadShape::smd, 60, 60, 0), pad("A", 2000, 0, PadShape::smd, 60, 60, 0),
                                  pad("B", 4000, 0), pad("C", 6000, 0, PadShape::smd, 60, 60, 0), pad("C", 6000, 0)};
    for (int i = 0; i < 11; ++i) pads.push_back(pad("D", 8000 + i * 100, 0, PadShape::smd, 60, 60, 0));
    const BoardModel b = board(pads, {{point(2000, 0, 1, 30)}});
    std::vector<ViaHole> holes = {{0, 0, 0.028}, {2000, 0, 0.028}, {4000, 0, 0.028}, {6000, 0, 0.028}, {9, 9, 0.028}};
    const BoardHoles sorted = sort_holes(b, holes);
    auto places = [](const std::vector<ViaHole>& hs) {
        std::vector<std::pair<int, int>> at;
        for (const ViaHole& h : hs) at.push_back({h.x, h.y});
        return at;
    };
    EXPECT_EQ(places(sorted.drilled), (std::vector<std::pair<int, int>>{{2000, 0}, {9, 9}}));
    EXPECT_EQ(sorted.vias.size(), 1u);
    EXPECT_EQ(places(sorted.under_smd), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(under_smd_warnings(b, sorted.under_smd),
              std::vector<std::string>{"the hole at 0,0 is under SMD pad U1.1 and no via: left out (an SMD pad takes no hole)"});
    for (int i = 0; i < 11; ++i) holes.push_back({8000 + i * 100, 0, 0.028});
    const std::vector<std::string> many = under_smd_warnings(b, sort_holes(b, holes).under_smd);
    ASSERT_EQ(many.size(), 11u);
    EXPECT_EQ(many[9], "the hole at 8800,0 is under SMD pad U1.14 and no via: left out (an SMD pad takes no hole)");
    EXPECT_EQ(many[10], "2 further holes under an SMD pad and no via left out");
}

TEST(BoardCheck, EmptyBoardHasNothingToSay) {
    const BoardCheck check = check_board(BoardModel{}, {});
    EXPECT_EQ(check.errors(), 0);
    EXPECT_EQ(check.track_ends, 0);
}

// Random boards of short and long tracks on four layers and pads of every
// shape: the grid finds what comparing every pair of items finds.
TEST(BoardCheck, GridFindsWhatEveryPairFinds) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> at(-4000, 4000), shape(0, 4), size(0, 90), layer(1, 4), width(0, 40);
        std::vector<ModelPad> pads;
        for (int i = 0; i < 150; ++i)
            pads.push_back(pad(i % 3 ? "A" : (i % 2 ? "B" : ""), at(rng), at(rng), static_cast<PadShape>(shape(rng)),
                               size(rng), size(rng), i % 4 ? 35 : 0));
        std::vector<std::vector<ModelTrackPoint>> runs;
        for (int i = 0; i < 400; ++i) {
            std::vector<ModelTrackPoint> run;
            const int points = 1 + i % 4;
            for (int k = 0; k < points; ++k) {
                const int x = at(rng), y = at(rng);
                run.push_back(i % 5 ? point(x / 10, y / 10, layer(rng), width(rng), id_of(i % 150))
                                    : point(x, y, layer(rng), width(rng), id_of(i % 150)));
            }
            runs.push_back(run);
        }
        const BoardModel b = board(pads, runs);
        const BoardCheck grid = check_board(b, {}), every = check_board(b, {}, CheckMethod::every_pair);
        EXPECT_EQ(grid.shorts.size(), every.shorts.size()) << seed;
        for (std::size_t i = 0; i < std::min(grid.shorts.size(), every.shorts.size()); ++i) {
            EXPECT_EQ(grid.shorts[i].pads.size(), every.shorts[i].pads.size()) << seed;
            EXPECT_EQ(grid.shorts[i].pieces.size(), every.shorts[i].pieces.size()) << seed;
        }
        EXPECT_EQ(grid.mismatches.size(), every.mismatches.size()) << seed;
        EXPECT_EQ(grid.opens.size(), every.opens.size()) << seed;
        for (std::size_t i = 0; i < std::min(grid.opens.size(), every.opens.size()); ++i)
            EXPECT_EQ(grid.opens[i].parts.size(), every.opens[i].parts.size()) << seed;
        EXPECT_EQ(grid.dangling.size(), every.dangling.size()) << seed;
        EXPECT_EQ(grid.landed_ends, every.landed_ends) << seed;
    }
}

// The largest legal board packed into a small square: 5,000 pads and 32,767
// two-point tracks crossing each other, checked fast.
TEST(BoardCheck, DenseBoardAtTheLimits) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> at(0, 3000), step(-60, 60);
    std::vector<ModelPad> pads;
    for (int i = 0; i < 5000; ++i) pads.push_back(pad(i % 2 ? "A" : "B", at(rng), at(rng), static_cast<PadShape>(i % 5), 20, 14));
    std::vector<std::vector<ModelTrackPoint>> runs;
    for (int i = 0; i < 32767; ++i) {
        const int x = at(rng), y = at(rng);
        runs.push_back({point(x, y, 1 + i % 2, 8), point(x + step(rng), y + step(rng), 1 + i % 2, 8)});
    }
    const BoardModel b = board(pads, runs);
    const auto start = std::chrono::steady_clock::now();
    const BoardCheck check = check_board(b, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0);
    EXPECT_EQ(check.track_ends, 2 * 32767);
    EXPECT_GT(check.landed_ends, 32767);
}

// The grid lists each cell's items in item order, each item in every cell
// its copper reaches: on spread copper, and where a cell, or a block of
// neighbouring cells, holds more items than 16 bits count.
TEST(BoardCheck, GridListsEveryCellsItems) {
    using copper::Copper;
    const auto dots = [](std::vector<Copper>& items, int x, int n) {
        for (int i = 0; i < n; ++i) items.push_back(copper::stroke(x, 0, x, 0, 1, 1));
    };
    std::vector<Copper> spread, one_pile, two_piles;
    for (int i = 0; i < 500; ++i) spread.push_back(copper::stroke(i * 37 % 4000, i * 91 % 3000, i * 53 % 4000, i * 17 % 3000, 4, 1));
    for (int i = 0; i < 50; ++i) spread.push_back(Copper(i * 80, 100, 10, 6, Copper::kBox, 1));
    dots(one_pile, 0, 70'000);
    dots(one_pile, 500, 10);
    dots(two_piles, 0, 40'000);  // two cells of one block: 80,000 entries between them
    dots(two_piles, 40, 40'000);
    for (const std::vector<Copper>* items : {&spread, &one_pile, &two_piles}) {
        const copper::Grid grid(*items, false);
        std::vector<std::vector<int>> expected(grid.cells());
        for (std::size_t i = 0; i < items->size(); ++i)
            grid.each_cell((*items)[i], [&](long long cell) { expected[static_cast<std::size_t>(cell)].push_back(static_cast<int>(i)); });
        for (std::size_t cell = 0; cell < grid.cells(); ++cell)
            ASSERT_EQ(std::vector<int>(grid.begin(cell), grid.end(cell)), expected[cell]) << items->size() << " items, cell " << cell;
    }
}

// Everything the check finds, as one line a finding, to compare two checks whole.
std::string findings(const BoardCheck& c) {
    std::string out;
    for (const ShortFinding& s : c.shorts) {
        out += "short";
        for (const std::string& n : s.nets) out += " " + n;
        out += " pads " + std::to_string(s.pads.size()) + " pieces " + std::to_string(s.pieces.size()) + "\n";
    }
    for (const MismatchFinding& m : c.mismatches) out += "mismatch " + std::to_string(m.piece.run) + "\n";
    for (const OpenFinding& o : c.opens) out += "open " + o.net + " parts " + std::to_string(o.parts.size()) + "\n";
    for (const DanglingFinding& d : c.dangling) out += "loose " + std::to_string(d.piece.run) + "." + std::to_string(d.point) + "\n";
    return out + "landed " + std::to_string(c.landed_ends) + " of " + std::to_string(c.track_ends) + "\n";
}

// Copper piled, crossing and crowded, n runs of it: the same pad and
// segment many times over (either way round), tracks along one line, a
// grid of crossings (on one layer and on two), hair-thin tracks side by
// side, a fan of tracks from one point, and dots on one spot.
BoardModel crowded(const std::string& kind, int n) {
    std::vector<ModelPad> pads = {pad("A", 0, 0), pad("B", 1000, 0)};
    std::vector<std::vector<ModelTrackPoint>> runs;
    for (int i = 0; i < n; ++i) {
        const NetId id = id_of(i % 2);
        if (kind == "piled") runs.push_back(i % 3 ? std::vector{point(0, 0, 1, 12, id), point(1000, 0, 1, 12, id)}
                                                  : std::vector{point(1000, 0, 1, 12, id), point(0, 0, 1, 12, id)});
        if (kind == "line") runs.push_back({point(i * 3, 500, 1, 10, id), point(i * 3 + 200, 500, 1, 10, id)});
        if (kind == "crossing" || kind == "two layers") {
            const int at = (i / 2) * 7, layer = kind == "crossing" ? 1 : 1 + i % 2;
            runs.push_back(i % 2 ? std::vector{point(at, -50, layer, 2, id), point(at, 1500, layer, 2, id)}
                                 : std::vector{point(-50, at, layer, 2, id), point(1500, at, layer, 2, id)});
        }
        if (kind == "side by side") runs.push_back({point(-3000, i * 2, 1, 0, id), point(3000, i * 2, 1, 0, id)});
        if (kind == "fan") runs.push_back({point(0, 0, 1, 4, id), point(3000, i * 9 - 1500, 1, 4, id)});
        if (kind == "spot") {
            runs.push_back({point(500, 500, 1 + i % 2, 20, id)});
            pads.push_back(pad(i % 3 ? "A" : "C", 500, 500, PadShape::rectangle, 40, 40));
        }
    }
    return board(pads, runs);
}

// At 2,000 runs a cell's ends lie too far apart for walking to them: the
// walks are cut off and the ends found from the items.
TEST(BoardCheck, CrowdedCopperFindsWhatEveryPairFinds) {
    for (const int n : {300, 2000})
        for (const char* kind : {"piled", "line", "crossing", "two layers", "side by side", "fan", "spot"}) {
            const BoardModel b = crowded(kind, n);
            const std::vector<Via> vias = sort_holes(b, {{500, 500, 0.028}}).vias;
            const BoardCheck grid = check_board(b, vias), every = check_board(b, vias, CheckMethod::every_pair);
            EXPECT_EQ(findings(grid), findings(every)) << kind << " " << n;
        }
}

// The same kinds at the track section's limit, 32,767 runs, checked fast.
TEST(BoardCheck, CrowdedCopperAtTheLimitsIsCheckedFast) {
    for (const char* kind : {"piled", "line", "crossing", "two layers", "side by side", "fan", "spot"}) {
        const BoardModel b = crowded(kind, std::string(kind) == "spot" ? 5000 : 32767);
        const auto start = std::chrono::steady_clock::now();
        const BoardCheck check = check_board(b, sort_holes(b, {{500, 500, 0.028}}).vias);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s %.3f\n", kind, seconds);
        EXPECT_LT(seconds, 1.0) << kind;
        EXPECT_EQ(check.shorts.size(), 1u) << kind;  // the copper joins pads A and B
    }
}

}  // namespace
