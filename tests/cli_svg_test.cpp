// boardkit svg, checked by a real renderer: librsvg draws each picture and
// the pixels must show copper of the right layer's colour where the board
// has it, holes where it is drilled, and nothing where it has nothing.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "boardkit/export/board_svg.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

using Rgb = std::array<int, 3>;
constexpr int kMilsPerPixel = 2;
constexpr double kOpacity = 0.7;  // boardkit::kLayerOpacity
constexpr int kTolerance = 8;

Rgb hex_colour(const char* hex) {
    const unsigned long v = std::strtoul(hex + 1, nullptr, 16);
    return {static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255)};
}

// The colour of copper of `layers`, drawn in that order over the background.
Rgb copper(std::initializer_list<int> layers, const char* background = boardkit::kBackground) {
    Rgb c = hex_colour(background);
    for (int l : layers) {
        const Rgb top = hex_colour(boardkit::layer_colour(l));
        for (int i = 0; i < 3; ++i) c[static_cast<std::size_t>(i)] = static_cast<int>(
                kOpacity * top[static_cast<std::size_t>(i)] + (1 - kOpacity) * c[static_cast<std::size_t>(i)] + 0.5);
    }
    return c;
}
const Rgb kNothing = hex_colour(boardkit::kBackground);
// Pads, whatever layers they cover: drawn once over the layers, opaque.
const Rgb kPad = hex_colour(boardkit::kPadCopper);

std::string show(const Rgb& c) {
    char s[16];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", c[0], c[1], c[2]);
    return s;
}

// A picture as librsvg renders it, one pixel every kMilsPerPixel mils.
struct Render {
    std::string svg, errors;
    long box_x = 0, box_y = 0, box_w = 0, box_h = 0;
    bool mirror = false;
    png_image image{};
    std::vector<png_byte> pixels;

    Rgb at(long x, long y) const {
        const long px = ((mirror ? -x : x) - box_x) / kMilsPerPixel, py = (-y - box_y) / kMilsPerPixel;
        if (px < 0 || py < 0 || px >= static_cast<long>(image.width) || py >= static_cast<long>(image.height))
            return {-1, -1, -1};
        const std::size_t i = (static_cast<std::size_t>(py) * image.width + static_cast<std::size_t>(px)) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

Render draw(const Bytes& board, const std::vector<std::string>& options = {}) {
    Sandbox box;
    box.write("in.brd", board);
    std::vector<std::string> args = {"svg", "in.brd", "-o", "out.svg"};
    args.insert(args.end(), options.begin(), options.end());
    RunResult run = box.run("boardkit", args);
    Render r;
    r.errors = run.errors;
    EXPECT_EQ(run.status, 0) << run.errors;
    if (run.status != 0) return r;
    r.svg = box.read_text("out.svg");
    for (const std::string& o : options) r.mirror = r.mirror || o == "--mirror";
    const std::size_t at = r.svg.find("viewBox=\"");
    EXPECT_NE(at, std::string::npos);
    std::istringstream(r.svg.substr(at + 9)) >> r.box_x >> r.box_y >> r.box_w >> r.box_h;
    const std::string command = "rsvg-convert -w " + std::to_string(r.box_w / kMilsPerPixel) + " -h " +
                                std::to_string(r.box_h / kMilsPerPixel) + " '" + box.path("out.svg") + "' -o '" +
                                box.path("out.png") + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "rsvg-convert (Debian librsvg2-bin) could not draw the picture: " << command;
    if (status != 0) return r;
    r.image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&r.image, box.path("out.png").c_str())) << r.image.message;
    r.image.format = PNG_FORMAT_RGB;
    r.pixels.resize(PNG_IMAGE_SIZE(r.image));
    EXPECT_TRUE(png_image_finish_read(&r.image, nullptr, r.pixels.data(), 0, nullptr)) << r.image.message;
    return r;
}

struct Spot {
    const char* what;
    long x, y;
    Rgb colour;
};

void expect_spots(const Render& r, const std::vector<Spot>& spots) {
    for (const Spot& s : spots) {
        const Rgb got = r.at(s.x, s.y);
        bool near = true;
        for (std::size_t i = 0; i < 3; ++i) near = near && std::abs(got[i] - s.colour[i]) <= kTolerance;
        EXPECT_TRUE(near) << s.what << " at " << s.x << "," << s.y << ": " << show(got) << ", not " << show(s.colour);
    }
}

Module module_at(int x, int y, std::vector<Pad> pads) {
    Module m;
    m.x = static_cast<std::int16_t>(x);
    m.y = static_cast<std::int16_t>(y);
    m.names = {{"M"}};
    m.pads = std::move(pads);
    return m;
}

// A square outline from 0,0 to `size`.
std::vector<Edge> square(int size) {
    const auto s = static_cast<std::int16_t>(size);
    return {{0, 0, 0}, {1, s, 0}, {1, s, s}, {1, 0, s}, {1, 0, 0}};
}

// Plated pads are copper on both layers with a hole; VCC runs on layer 1,
// CLK on layer 2, a GND zone on layer 2; TP1 is an SMD pad on layer 1.
TEST(CliSvg, DemoBoard) {
    const Render r = draw(example("demo.brd"));
    expect_spots(r, {
            {"hole of U1 pin 2", 1300, 1350, kNothing},
            {"copper ring of U1 pin 2", 1300 + 24, 1350, kPad},
            {"square pad U1 pin 1 in its corner", 1200 - 26, 1350 + 26, kPad},
            {"SMD pad TP1 at its centre", 2400, 900 + 30, kPad},
            {"VCC segment on layer 1", 750, 1200, copper({1})},
            {"CLK segment on layer 2", 800, 1450, copper({2})},
            {"GND zone on layer 2", 1000, 1800, copper({2})},
            {"inside the outline, no copper", 2000, 400, kNothing},
            {"outside the outline", -60, -60, kNothing},
    });
    EXPECT_EQ(r.svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-100 -2500 3200 2600\" width=\"3.2in\" "
                          "height=\"2.6in\">\n", 0), 0u);
    EXPECT_NE(r.svg.find("<title>U1 pad 1 net CLK</title>"), std::string::npos);
    EXPECT_NE(r.svg.find("<title>zone net GND</title>"), std::string::npos);
    EXPECT_NE(r.svg.find("<title>U1 DIP14 74HC14</title>"), std::string::npos);
}

// --theme light: the ground, the holes and the outline light, the layers
// over it, the pads the same copper as on the dark ground.
TEST(CliSvg, LightTheme) {
    const Render r = draw(example("demo.brd"), {"--theme", "light"});
    const char* ground = boardkit::kLightTheme.background;
    expect_spots(r, {{"hole of U1 pin 2", 1300, 1350, hex_colour(ground)},
                     {"copper ring of U1 pin 2", 1300 + 24, 1350, kPad},
                     {"VCC segment on layer 1", 750, 1200, copper({1}, ground)},
                     {"CLK segment on layer 2", 800, 1450, copper({2}, ground)},
                     {"the outline", 0, 1200, hex_colour(boardkit::kLightTheme.outline)},
                     {"outside the outline", -60, -60, hex_colour(ground)}});
    Sandbox box;
    box.write("in.brd", example("demo.brd"));
    const RunResult other = box.run("boardkit", {"svg", "in.brd", "--theme", "blue", "-o", "out.svg"});
    EXPECT_EQ(other.status, 2) << other.errors;
    EXPECT_FALSE(box.exists("out.svg"));
}

// Every shape code, wide and tall, without holes so that centres are copper:
// a point inside each along its long side, one past its end, and its corner
// (copper only for the rectangles).
TEST(CliSvg, EveryPadShapeAndOrientation) {
    struct Shape {
        const char* what;
        std::uint8_t code;
        int size_x, size_y;
        bool square_corner, round_corner_inside;
    };
    const Shape shapes[] = {
            {"round", 1, 100, 100, false, false},     {"oval wide", 1, 160, 80, false, false},
            {"oval tall", 1, 80, 160, false, false},  {"rectangle wide", 2, 160, 80, true, true},
            {"rectangle tall", 2, 80, 160, true, true}, {"obround wide", 3, 160, 80, false, true},
            {"obround tall", 3, 80, 160, false, true},  {"SMD", 4, 160, 80, true, true},
            {"finger", 5, 80, 160, true, true},        {"unknown code: round", 9, 100, 100, false, false},
    };
    Board b;
    std::vector<Pad> pads;
    for (std::size_t i = 0; i < std::size(shapes); ++i)
        pads.push_back({"1", "", shapes[i].code, static_cast<std::uint16_t>(shapes[i].size_x),
                        static_cast<std::uint16_t>(shapes[i].size_y), 0, static_cast<std::int16_t>(200 + 300 * i), 500});
    b.modules = {module_at(100, 100, pads)};
    b.edges = square(3400);
    const Render r = draw(b.bytes());
    EXPECT_NE(r.errors.find("boardkit: warning: in.brd: pad shape code 9"), std::string::npos) << r.errors;
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        const Shape& s = shapes[i];
        const long x = 200 + 300 * static_cast<long>(i), y = 500, hx = s.size_x / 2, hy = s.size_y / 2;
        const Rgb on = kPad;
        std::vector<Spot> spots = {
                {s.what, x, y, on},
                {s.what, x + hx - 8, y, on},
                {s.what, x, y + hy - 8, on},
                {s.what, x - hx + 8, y, on},
                {s.what, x + hx + 8, y, kNothing},
                {s.what, x, y - hy - 8, kNothing},
                {s.what, x + hx - 6, y + hy - 6, s.square_corner ? on : kNothing},
        };
        // Halfway to the corner from the end of the long side's straight
        // part: inside a stadium's round end, outside an ellipse.
        if (s.size_x != s.size_y) {
            const long along = (s.size_x > s.size_y ? hx : hy) - 22, across = (s.size_x > s.size_y ? hy : hx) - 9;
            const long px = s.size_x > s.size_y ? x + along : x + across;
            const long py = s.size_x > s.size_y ? y + across : y + along;
            spots.push_back({s.what, px, py, s.round_corner_inside ? on : kNothing});
        }
        expect_spots(r, spots);
    }
}

// A drilled SMD pad is never drilled and only on layer 1; a pad without a
// hole is on layer 1; a plated hole is on every layer with its hole open.
TEST(CliSvg, HolesAndTheLayersOfPads) {
    Board b;
    b.modules = {module_at(100, 100,
                           {{"1", "", 4, 100, 100, 40, 300, 500},
                            {"2", "", 1, 100, 100, 0, 600, 500},
                            {"3", "", 1, 100, 100, 40, 900, 500}})};
    b.edges = square(1200);
    const Render r = draw(b.bytes());
    expect_spots(r, {{"drilled SMD pad", 300, 500, kPad},
                     {"pad without a hole", 600, 500, kPad},
                     {"hole", 900, 500, kNothing},
                     {"plated ring", 900 + 35, 500, kPad}});
}

// The strokes of "I" (its stem 40 right of its cell's corner, the baseline
// to the capital height) turned a quarter at a time about the text's corner;
// on the bottom layer a text is mirrored across its box, as the film shows
// it from the top and as KiCad mirrors it: "L" (its stem on its cell's
// corner, its foot 80 long, a box of 80 alone) has its stem 80 along, at the
// foot's far end. A picture from below (--mirror) shows that readable.
TEST(CliSvg, TextsInFourTurns) {
    Board b;
    b.edges = square(2000);
    // Four of a glyph: drawn once and repeated along the text.
    for (std::uint8_t turn = 0; turn < 4; ++turn) b.texts.push_back({"IIII", 0x00, 120, 120, turn, 0, 1000, 1000});
    const Render r = draw(b.bytes());
    // The stem's middle, 40 right of a cell's corner and 60 up, in each
    // turn: the first cell and the fourth, 360 along.
    expect_spots(r, {{"stem, no turn", 1040, 1060, copper({1})},
                     {"fourth stem, no turn", 1040 + 360, 1060, copper({1})},
                     {"stem, a quarter turn", 1000 - 60, 1040, copper({1})},
                     {"fourth stem, a quarter turn", 1000 - 60, 1040 + 360, copper({1})},
                     {"stem, a half turn", 1000 - 40, 1000 - 60, copper({1})},
                     {"fourth stem, a half turn", 1000 - 40 - 360, 1000 - 60, copper({1})},
                     {"stem, three quarters", 1060, 1000 - 40, copper({1})},
                     {"fourth stem, three quarters", 1060, 1000 - 40 - 360, copper({1})},
                     {"beside the stems", 1100, 1100, kNothing}});

    Board bottom;
    bottom.edges = square(2000);
    for (std::uint8_t turn = 0; turn < 2; ++turn)
        bottom.texts.push_back({"LLLL", 0x10, 120, 120, turn, 0, 1000, 1000});
    bottom.texts.push_back({"L", 0x10, 120, 120, 0, 0, 200, 200});  // drawn in strokes, not repeated
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--mirror"}}) {
        SCOPED_TRACE(options.empty() ? "from the top" : "from below");
        expect_spots(draw(bottom.bytes(), options),
                     {{"mirrored stem, no turn", 1080, 1060, copper({2})},
                      {"fourth mirrored stem, no turn", 1080 + 360, 1060, copper({2})},
                      {"where the second stem stands unmirrored", 1120, 1060, kNothing},
                      {"mirrored stem, a quarter turn", 1000 - 60, 1080, copper({2})},
                      {"fourth mirrored stem, a quarter turn", 1000 - 60, 1080 + 360, copper({2})},
                      {"a lone mirrored stem", 280, 260, copper({2})},
                      {"where the lone stem stands unmirrored", 200, 260, kNothing}});
    }
}

// Four layers: each track's layer in its colour, the plated ring of all four
// in drawing order (2, 3, 4, then 1 on top); --layers leaves layers out and
// --mirror shows the board from below, layer 2 on top.
TEST(CliSvg, MultilayerBoards) {
    Board b;
    b.layer_top = 3;
    b.edges = square(2000);
    b.modules = {module_at(1800, 1800, {{"1", "", 1, 100, 100, 40, 1000, 1500}})};
    for (std::uint8_t l = 0; l < 4; ++l) {
        const auto y = static_cast<std::int16_t>(300 + 200 * l);
        b.tracks.push_back({static_cast<std::uint8_t>(l << 4), 30, 200, y, 0});
        b.tracks.push_back({static_cast<std::uint8_t>(l << 4 | 1), 30, 800, y, 0});
    }
    // A lone point: a dot of its width.
    b.tracks.push_back({0x20, 60, 1500, 500, 0});
    const Render all = draw(b.bytes());
    expect_spots(all, {{"track on layer 1", 500, 300, copper({1})},
                       {"track on layer 2", 500, 500, copper({2})},
                       {"track on layer 3", 500, 700, copper({3})},
                       {"track on layer 4", 500, 900, copper({4})},
                       {"round end of a track", 800 + 10, 300, copper({1})},
                       {"past the round end", 800 + 20, 300, kNothing},
                       {"dot on layer 3", 1500 + 24, 500, copper({3})},
                       {"past the dot", 1500 + 36, 500, kNothing},
                       {"plated ring", 1000 + 35, 1500, kPad}});
    const Render some = draw(b.bytes(), {"--layers", "1,3"});
    expect_spots(some, {{"track on layer 1", 500, 300, copper({1})},
                        {"layer 2 left out", 500, 500, kNothing},
                        {"track on layer 3", 500, 700, copper({3})},
                        {"layer 4 left out", 500, 900, kNothing},
                        {"plated ring", 1000 + 35, 1500, kPad}});
    const Render below = draw(b.bytes(), {"--mirror"});
    expect_spots(below, {{"track on layer 2", 500, 500, copper({2})},
                         {"plated ring from below", 1000 + 35, 1500, kPad},
                         {"hole", 1000, 1500, kNothing}});
    EXPECT_EQ(below.box_x, -2100);

    // The header counts two layers, a track runs on a third: the drilled pad
    // stands on it too, as the check and KiCad take it, so the third layer
    // alone shows it.
    Board two;
    two.layer_top = 1;
    two.edges = b.edges;
    two.modules = b.modules;
    two.tracks = {{0x20, 30, 200, 700, 0}, {0x21, 30, 800, 700, 0}};
    expect_spots(draw(two.bytes(), {"--layers", "3"}),
                 {{"track on layer 3", 500, 700, copper({3})}, {"plated ring", 1000 + 35, 1500, kPad}});
}

// A module's reference stands above its pads, centred on them, at its own
// size ("I": its stem is the text box's middle), not on the module's
// position; the pads' extent is drawn as a faint box, not filled.
TEST(CliSvg, ReferenceAboveThePadsAndTheirExtent) {
    Board b;
    Module m = module_at(300, 300, {{"1", "", 1, 60, 60, 0, 400, 800}, {"2", "", 1, 60, 60, 0, 700, 800}});
    m.names = {{"I", 100, 90}};
    b.modules = {m};
    b.edges = square(1200);
    const Render r = draw(b.bytes());
    // The pads span 370..730 and 770..830; a quarter of the height (25)
    // above them, the reference's middle is half its height higher.
    expect_spots(r, {{"the reference's stem", 550, 830 + 25 + 50, hex_colour(boardkit::kNameColour)},
                     {"the module's position", 300, 300, kNothing},
                     {"between the pads, inside their extent", 550, 800, kNothing}});
    EXPECT_NE(show(r.at(550, 830)), show(kNothing)) << "the top of the pads' extent is drawn";
}

// --scale-bar: a bar of 1000 mils (a third of the demo board's 3000 or
// less) in the room added below the board, read left to right even from
// below; the picture's natural size stays the board's real size.
TEST(CliSvg, ScaleBar) {
    struct Case {
        std::vector<std::string> options;
        long bar_x;  // a point on the bar, board X as the picture is read
    };
    for (const Case& c : {Case{{"--scale-bar"}, 250}, Case{{"--scale-bar", "--mirror"}, 2750}}) {
        const Render r = draw(example("demo.brd"), c.options);
        EXPECT_EQ(r.box_h, 2600 + 198) << c.options.size();
        EXPECT_NE(r.svg.find("width=\"3.2in\" height=\"2.798in\""), std::string::npos);
        EXPECT_NE(r.svg.find("<title>1000 mils = 25.4 mm</title>"), std::string::npos);
        // The bar 166 mils below the board's bottom edge, its ticks up to 133.
        expect_spots(r, {{"the bar", c.bar_x, -166, hex_colour(boardkit::kNameColour)},
                         {"above the bar", c.bar_x, -120, kNothing}});
    }
}

// Names of any bytes still make a picture that librsvg reads; without an
// outline the picture holds everything with its margin.
TEST(CliSvg, HostileNamesAndNoOutline) {
    Board b;
    Module m = module_at(500, 500, {{"<&", std::string("N\x01\xff\"&<"), 1, 100, 100, 0, 500, 700}});
    m.names = {{"R<1>&"}};
    b.modules = {m};
    b.texts = {{"\x7f\x80<&>", 0x00, 50, 60, 0, 0, 300, 300}};
    const Render r = draw(b.bytes());
    EXPECT_NE(r.svg.find("<title>R&lt;1&gt;&amp; pad &lt;&amp; net N&#xFFFD;&#xFF;&quot;&amp;&lt;</title>"),
              std::string::npos);
    // Everything: the pad up to 750, the text's reach (its length in cells)
    // every way round its corner at 300,300, and the margin.
    EXPECT_NE(r.svg.find("viewBox=\"-50 -850 700 900\""), std::string::npos) << r.svg.substr(0, 200);
    expect_spots(r, {{"pad", 500, 700, kPad}});
}

// A module without a name still titles its pads.
TEST(CliSvg, ModuleWithoutNames) {
    Board b;
    Module m = module_at(500, 500, {{"1", "GND", 1, 100, 100, 0, 500, 500}});
    m.names.clear();
    b.modules = {m};
    b.edges = square(1000);
    const Render r = draw(b.bytes());
    EXPECT_NE(r.svg.find("<title> pad 1 net GND</title>"), std::string::npos) << r.svg;
}

TEST(CliSvg, RefusedRuns) {
    Board b;
    b.edges = square(100);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* error;
    };
    const Case cases[] = {
            {{"svg", "missing.brd", "-o", "out.svg"}, 1, "boardkit: error: missing.brd: "},
            {{"svg", "text.brd", "-o", "out.svg"}, 1, "boardkit: error: text.brd: "},
            {{"svg", "in.brd", "-o", "in.brd"}, 1, "boardkit: error: output in.brd is the input in.brd"},
            {{"svg", "in.brd", "--layers", "0"}, 2, ""},
            {{"svg", "in.brd", "--layers", "1,17"}, 2, ""},
            {{"svg"}, 2, ""},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", b.bytes());
        box.write("text.brd", std::string(100, 'x'));
        const RunResult run = box.run("boardkit", c.args);
        EXPECT_EQ(run.status, c.status) << c.args[1] << run.errors;
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
        EXPECT_FALSE(box.exists("out.svg"));
        EXPECT_EQ(box.read("in.brd"), b.bytes());
    }
}

}  // namespace
