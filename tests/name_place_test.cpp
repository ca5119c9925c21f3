// Where names stand: the box of a name's strokes, and the one placement
// rule that keeps every name clear of the board's copper and of the other
// names.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "boardkit/export/stroke_font.h"
#include "boardkit/model/item_grid.h"
#include "boardkit/model/name_place.h"

using namespace boardkit;

namespace {

ModelPad pad(int x, int y, int size = 60) {
    ModelPad p;
    p.x = x, p.y = y, p.size_x = size, p.size_y = size;
    return p;
}

ModelModule module(const std::string& ref, std::vector<ModelPad> pads, const std::string& value = "") {
    ModelModule m;
    m.x = pads.empty() ? 0 : pads[0].x;
    m.y = pads.empty() ? 0 : pads[0].y;
    m.names = {{ref, 50, 40}};
    if (!value.empty()) m.names.push_back({value, 40, 30});
    m.pads = std::move(pads);
    return m;
}

bool overlap(const NameBox& a, const NameBox& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

NameBox box_of(const BoardModel& b, const BoardNames& names, std::size_t m, std::size_t n) {
    return name_box(names.at(m, n), b.modules[m].names[n].text.size());
}

}  // namespace

// The box is where the stroke font draws: from the first cell's left edge
// to the last stroke of the last cell, a capital's height, centred.
TEST(NameBox, HoldsTheStrokesOfTheName) {
    for (const char* text : {"M", "MW", "U12", "TP100"}) {
        SCOPED_TRACE(text);
        const NamePlace place{1000, 500, 60, 50};
        const NameBox box = name_box(place, std::string_view(text).size());
        int x0 = 1 << 30, x1 = -(1 << 30), y0 = x0, y1 = x1;
        for_each_stroke(text, {box.x0, box.y0, place.width, place.height, 0}, [&](const FontPoint* p, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) {
                x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x);
                y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
            }
        });
        EXPECT_EQ(x0, box.x0);
        EXPECT_NEAR(x1, box.x1, 1);
        EXPECT_EQ(y0, box.y0);
        EXPECT_EQ(y1, box.y1);
        EXPECT_NEAR((box.x0 + box.x1) / 2, place.x, 1);
    }
    EXPECT_EQ(name_box({0, 0, 60, 50}, 2).x1 - name_box({0, 0, 60, 50}, 2).x0, 83);  // 2 cells less a third
    EXPECT_EQ(name_box({0, 0, 60, 50}, 0).x1, name_box({0, 0, 60, 50}, 0).x0);
}

// A module alone: the reference just above its pads, the value just below,
// at their own sizes.
TEST(PlaceNames, ALoneModuleKeepsAboveAndBelow) {
    BoardModel b;
    b.modules = {module("R1", {pad(0, 0), pad(100, 0)}, "10K")};
    const BoardNames names = place_names(b);
    EXPECT_TRUE(names.crowded.empty());
    const NamePlace ref = names.at(0, 0), value = names.at(0, 1);
    EXPECT_EQ(ref.x, 50);
    EXPECT_EQ(ref.y, 30 + 12 + 25);  // the pads' top, a quarter of the height, half of it
    EXPECT_EQ(ref.height, 50);
    EXPECT_EQ(value.x, 50);
    EXPECT_EQ(value.y, -30 - 10 - 20);
}

// Copper where a name would stand sends it to the next side in turn; a
// name already placed counts as much as copper.
TEST(PlaceNames, EachNameTakesTheFirstSideThatClears) {
    struct Case {
        const char* name;
        std::vector<ModelPad> others;  // a second module's pads
        int want_dx, want_dy;          // the reference's offset from the pads' centre: its side
    } cases[] = {
            {"pads above", {pad(0, 110), pad(100, 110)}, 0, -1},
            {"pads above and below", {pad(0, 110), pad(100, 110), pad(0, -110), pad(100, -110)}, -1, 0},
            {"pads above, below and left",
             {pad(0, 110), pad(100, 110), pad(0, -110), pad(100, -110), pad(-110, 0)}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardModel b;
        b.modules = {module("R1", {pad(0, 0), pad(100, 0)}), module("", c.others)};
        b.modules[1].names.clear();
        const BoardNames names = place_names(b);
        EXPECT_TRUE(names.crowded.empty());
        const NamePlace ref = names.at(0, 0);
        EXPECT_EQ(ref.height, 50);
        EXPECT_EQ((ref.x > 50) - (ref.x < 50), c.want_dx) << ref.x;
        EXPECT_EQ((ref.y > 0) - (ref.y < 0), c.want_dy) << ref.y;
        for (const ModelPad& p : c.others) {
            const NameBox box = box_of(b, names, 0, 0);
            EXPECT_FALSE(overlap(box, {p.x - 30, p.y - 30, p.x + 30, p.y + 30})) << p.x << "," << p.y;
        }
    }
    // Two modules side by side: the second reference finds the first's place taken.
    BoardModel b;
    b.modules = {module("LONGNAME1", {pad(0, 0)}), module("LONGNAME2", {pad(120, 0)})};
    const BoardNames names = place_names(b);
    EXPECT_FALSE(overlap(box_of(b, names, 0, 0), box_of(b, names, 1, 0)));
    EXPECT_LT(names.at(1, 0).y, 0);
}

// Hemmed in at full size, a name tries three quarters and half of it;
// where nothing clears, it stands where it meets the least, and the module
// is named in a warning.
TEST(PlaceNames, SmallerThenTheLeastBad) {
    BoardModel b;
    // A ring of pads 110 mils round: room for a name of half size only.
    std::vector<ModelPad> ring;
    for (int x = -110; x <= 210; x += 60) ring.push_back(pad(x, 110)), ring.push_back(pad(x, -110));
    ring.push_back(pad(-140, 0)), ring.push_back(pad(240, 0));
    b.modules = {module("R1", {pad(0, 0), pad(100, 0)}), module("", ring)};
    b.modules[0].type = "R0805";
    b.modules[1].names.clear();
    BoardNames names = place_names(b);
    EXPECT_TRUE(names.crowded.empty());
    EXPECT_LT(names.at(0, 0).height, 50);
    // Filled with copper all round: crowded, named in one warning.
    for (int y = -400; y <= 400; y += 40)
        for (int x = -400; x <= 500; x += 40) b.modules[1].pads.push_back(pad(x, y, 40));
    names = place_names(b);
    ASSERT_EQ(names.crowded.size(), 1u);
    const std::vector<std::string> warnings = crowded_name_warnings(b, names);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "module 1 (R1, R0805): no place for its names clear of every pad, track and name: each stands "
                           "where it meets the fewest");
}

// Names and pads of hostile sizes among ordinary ones: the placement stays
// quick (a name over very many cells is the worst place without a look)
// and ordinary names still find their places.
TEST(PlaceNames, HostileSizesStayQuick) {
    BoardModel b;
    for (int i = 0; i < 600; ++i) {
        std::string ref = "R";
        ref.append(std::to_string(i));
        ModelModule m = module(ref, {pad(i * 200, 0), pad(i * 200 + 100, 0)});
        if (i % 2 == 0) m.names[0].size_v = m.names[0].size_h = 60000;
        if (i % 7 == 0) m.pads[0].size_x = m.pads[0].size_y = 30000;
        b.modules.push_back(m);
    }
    b.modules.push_back(module("FAR", {pad(0, 40000), pad(100, 40000)}));
    const BoardNames names = place_names(b);
    EXPECT_GE(names.crowded.size(), 300u);
    EXPECT_EQ(names.at(600, 0).height, 50);  // far from everything: its own size, above its pads
    EXPECT_GT(names.at(600, 0).y, 40000);
}

// A board of named modules keeps only the copper their names' places could
// meet: among pads strewn thick round them (so that names step out line by
// line, to every side and size), every name stands where the grid of all
// the board's copper puts it.
TEST(PlaceNames, TheCopperKeptPlacesAsAllOfIt) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> at(-1500, 1500), size(10, 70);
    BoardModel b;
    constexpr std::size_t kNamed = 16;
    for (std::size_t i = 0; i < kNamed; ++i) {
        const int x = static_cast<int>(i % 4) * 700 - 1050, y = static_cast<int>(i / 4) * 700 - 1050;
        b.modules.push_back(module("U" + std::to_string(i), {pad(x, y), pad(x + 100, y)}, "VALUE" + std::to_string(i)));
    }
    ModelModule strewn = module("", {});
    strewn.names.clear();
    for (int i = 0; i < 3000; ++i) strewn.pads.push_back(pad(at(rng), at(rng), size(rng)));
    b.modules.push_back(strewn);
    const BoardNames kept = place_names(b);
    ItemGrid all = copper_grid(b);
    const BoardNames every = place_names(b, all);
    EXPECT_EQ(kept.crowded, every.crowded);
    EXPECT_FALSE(every.crowded.empty());
    for (std::size_t m = 0; m < kNamed; ++m)
        for (std::size_t n = 0; n < 2; ++n) {
            SCOPED_TRACE(m * 2 + n);
            EXPECT_EQ(kept.at(m, n).x, every.at(m, n).x);
            EXPECT_EQ(kept.at(m, n).y, every.at(m, n).y);
            EXPECT_EQ(kept.at(m, n).height, every.at(m, n).height);
        }
}

// The grid's count agrees with a look at every item: long and short
// strokes of every slope and boxes, over cells far smaller than the
// strokes, where a stroke entered in too few cells would be missed; and
// strokes many times the board's size, reaching beyond the grid, which
// make its cells coarser. Piled with copies of one place (of other nets),
// walked a run at a time, it answers as the grid of the same items that
// walks each.
TEST(ItemGrid, CountsWhatALookAtEveryItemFinds) {
    for (const int stretch : {1, 20})
        for (const bool piled : {false, true}) {
            SCOPED_TRACE(stretch);
            SCOPED_TRACE(piled);
            std::mt19937 rng(11);
            std::uniform_int_distribution<int> at(0, 4000), step(-900 * stretch, 900 * stretch), half(0, 30);
            std::vector<GridItem> items;
            for (int i = 0; i < 400; ++i) {
                const int ax = at(rng), ay = at(rng), bx = ax + step(rng) * (i % 3), by = ay + step(rng) * (i % 2), r = half(rng);
                const GridItem item = i % 5 == 0 ? GridItem{GridBox{ax, ay, ax + r + 1, ay + 2 * r + 1}}
                                                 : GridItem::segment(ax, ay, bx, by, r, i, 0);
                for (int copy = 0; copy < (piled ? 1 + i % 4 : 1); ++copy) {
                    items.push_back(item);
                    items.back().net = copy % 2;
                }
            }
            ItemGrid grid({0, 0, 4000, 4000}, items, 0, piled), each({0, 0, 4000, 4000}, items);
            for (int q = 0; q < 2000; ++q) {
                const long x = at(rng) * stretch - 2000 * (stretch - 1), y = at(rng), w = half(rng) + 1;
                const GridBox box{x, y, x + w, y + w};
                int every = 0;
                for (const GridItem& item : items) every += hits(item, box);
                ASSERT_EQ(grid.count(box), std::min(every, ItemGrid::kMostCounted)) << x << "," << y;
                std::vector<const GridItem*> seen, seen_each;
                grid.each_first_near(box, q % 2, [&](const GridItem& item) { return seen.push_back(&item), false; });
                each.each_first_near(box, q % 2, [&](const GridItem& item) { return seen_each.push_back(&item), false; });
                ASSERT_EQ(seen.size(), seen_each.size());
                for (std::size_t k = 0; k < seen.size(); ++k) ASSERT_EQ(seen[k] - &grid.item(0), seen_each[k] - &each.item(0));
            }
        }
}

// Each look marks the items it visits; past 65,535 looks the marks come
// round and are cleared. An item left marked from a look that many looks
// before would be passed over as already seen.
TEST(ItemGrid, AnItemLookedAtAgainAfterManyLooksIsFound) {
    for (const long between : {65533L, 65534L, 65535L, 65536L}) {
        ItemGrid grid({0, 0, 1000, 1000}, {GridItem{GridBox{100, 100, 300, 300}}, GridItem::segment(0, 500, 1000, 500, 20, 1, 0)});
        grid.add(GridItem{GridBox{250, 250, 600, 600}});
        const GridBox both{260, 260, 290, 290}, none{900, 900, 950, 950};
        ASSERT_EQ(grid.count(both), 2);
        for (long look = 0; look < between; ++look) grid.count(none);
        ASSERT_EQ(grid.count(both), 2) << between;
    }
}

// A cell whose copper is all of one net is passed over by a look for the
// gaps to that net's copper, whatever the net's number (a board of
// some 40,000 nets holds its cells' nets wider); a cell of several nets
// or of copper of no net is looked into.
TEST(ItemGrid, PassesOverTheCellsOfTheLooksOwnNet) {
    for (const int high : {7, 32767, 40000}) {
        SCOPED_TRACE(high);
        ItemGrid grid({0, 0, 1000, 1000}, {GridItem::segment(100, 100, 120, 100, 5, 0, high), GridItem::segment(110, 110, 130, 110, 5, 1, high),
                                           GridItem::segment(800, 800, 820, 800, 5, 2, high), GridItem::segment(810, 810, 830, 810, 5, 3, 2),
                                           GridItem::segment(500, 100, 520, 100, 5, 4, -1)});
        const auto owners = [&](const GridBox& box, int net) {
            std::vector<int> seen;
            grid.each_first_near(box, net, [&](const GridItem& item) { return seen.push_back(item.owner), false; });
            std::sort(seen.begin(), seen.end());
            return seen;
        };
        EXPECT_EQ(owners({90, 90, 140, 120}, high), std::vector<int>{});
        EXPECT_EQ(owners({90, 90, 140, 120}, 2), (std::vector<int>{0, 1}));
        EXPECT_EQ(owners({790, 790, 840, 820}, high), (std::vector<int>{2, 3}));
        EXPECT_EQ(owners({490, 90, 530, 110}, -1), std::vector<int>{4});
        EXPECT_EQ(owners({490, 90, 530, 110}, 0), std::vector<int>{4});
    }
}
