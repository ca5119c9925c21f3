// The stroke font's table: every printable character is polylines of grid
// points inside its cell, and placing a text turns and scales them.
#include <gtest/gtest.h>

#include <vector>

#include "boardkit/export/stroke_font.h"

using namespace boardkit;

TEST(StrokeFont, EveryGlyphIsPolylinesInItsCell) {
    for (int c = 0x21; c <= 0x7E; ++c) {
        const std::string_view g = glyph_strokes(static_cast<unsigned char>(c));
        ASSERT_FALSE(g.empty()) << static_cast<char>(c);
        std::size_t run = 0;
        // The loop runs one step past the end so that the last stroke is checked like those before
        // a blank; the size test comes first, so g is not read there. A stroke needs at least two
        // points of two digits, and an odd run would leave half a point.
        for (std::size_t i = 0; i <= g.size(); ++i) {
            if (i == g.size() || g[i] == ' ') {
                EXPECT_TRUE(run >= 4 && run % 2 == 0) << static_cast<char>(c) << ": a stroke of " << run << " digits";
                run = 0;
                continue;
            }
            // Even places hold x from 0 to 4, odd ones y from 0 to 9.
            EXPECT_TRUE(run % 2 == 0 ? g[i] >= '0' && g[i] <= '4' : g[i] >= '0' && g[i] <= '9') << static_cast<char>(c);
            ++run;
        }
    }
    EXPECT_TRUE(glyph_strokes(' ').empty());
    EXPECT_EQ(glyph_strokes(0x07), glyph_strokes('?'));
    EXPECT_EQ(glyph_strokes(0xC4), glyph_strokes('?'));
}

// "-" is one stroke across the middle: 0,3 to 4,3 in grid units.
TEST(StrokeFont, PlacesTurnsAndScales) {
    struct Case {
        int turns;
        FontPoint from, to;
    };
    // With origin 100,200 and size 60 a grid unit is 10, so 0,3 lands at 100,230. Each turn sends
    // an offset x,y to -y,x: 0,30 becomes -30,0 and lands at 70,200.
    const Case cases[] = {{0, {100, 230}, {140, 230}}, {1, {70, 200}, {70, 240}},
                          {2, {100, 170}, {60, 170}},  {3, {130, 200}, {130, 160}}};
    for (const Case& c : cases) {
        std::vector<FontPoint> got;
        for_each_stroke("-", {100, 200, 60, 60, c.turns}, [&got](const FontPoint* p, std::size_t n) {
            got.assign(p, p + n);
        });
        ASSERT_EQ(got.size(), 2u) << c.turns;
        EXPECT_EQ(got[0].x, c.from.x) << c.turns;
        EXPECT_EQ(got[0].y, c.from.y) << c.turns;
        EXPECT_EQ(got[1].x, c.to.x) << c.turns;
        EXPECT_EQ(got[1].y, c.to.y) << c.turns;
    }
}

// Every point of a text is its grid point scaled and rounded to the nearest
// mil, in every cell along it: odd sizes, where the rounding shows, and a
// negative one (a hostile board's), whose cells are not whole mils apart.
TEST(StrokeFont, EveryCellRoundsAsTheFirst) {
    const std::string text = "W8g_W8g_";
    for (const int size : {7, 50, 61, -9}) {
        SCOPED_TRACE(size);
        std::vector<FontPoint> want;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::string_view g = glyph_strokes(static_cast<unsigned char>(text[i]));
            for (std::size_t k = 0; k + 1 < g.size(); k += g[k] == ' ' ? 1 : 2) {
                if (g[k] == ' ') continue;
                const long gx = static_cast<long>(i) * kFontCell + (g[k] - '0'), gy = g[k + 1] - '0' - 2;
                const long y = gy >= 0 ? (2 * gy * 40 + kFontHeight) / (2 * kFontHeight)
                                       : -((-2 * gy * 40 + kFontHeight) / (2 * kFontHeight));
                want.push_back({static_cast<int>(1000 + (2 * gx * size + kFontCell) / (2 * kFontCell)),
                                static_cast<int>(500 + y)});
            }
        }
        std::vector<FontPoint> got;
        for_each_stroke(text, {1000, 500, size, 40, 0}, [&got](const FontPoint* p, std::size_t n) {
            got.insert(got.end(), p, p + n);
        });
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, want[i].x) << i;
            EXPECT_EQ(got[i].y, want[i].y) << i;
        }
    }
}
