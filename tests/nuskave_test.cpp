// NUSKAVE end to end: texts and track points of odd layers go to layer 1,
// of even layers to layer 2, and the header says two layers.
#include <gtest/gtest.h>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Board Flatten Utility v1.10\n");
const std::string kUsage =
    "Usage: NUSKAVE <InFile> <OutFile>\n"
    " <InFile>   The OrCADPCB board file to be flattened to 2 layers\n"
    " <OutFile>  The flattened OrCADPCB board file\n";
const std::string kRan = kHead + "Working...\n\nDone.\n";

struct LayerByte {
    std::uint8_t in, out;
};

// Layer bytes and what the fold makes of them: layers 3, 5 ... 15 go to
// layer 1, layers 4, 6 ... 16 to layer 2, the low nibble is kept.
const LayerByte kFolds[] = {
    {0x00, 0x00}, {0x19, 0x19}, {0x1F, 0x1F},  // layers 1 and 2 stay
    {0x20, 0x00}, {0x29, 0x09}, {0x36, 0x16},  // layer 3 -> 1, layer 4 -> 2
    {0x41, 0x01}, {0x58, 0x18}, {0x6F, 0x0F},  // layers 5, 6, 7
    {0xE0, 0x00}, {0xEB, 0x0B},                // layer 15 -> 1
    {0xF0, 0x10}, {0xF9, 0x19}, {0xFF, 0x1F},  // layer 16 -> 2
};

// A sixteen-layer board whose modules and edges are full of bytes that look
// like layer codes; the texts and tracks carry the layer bytes of kFolds.
Board layered_board(bool folded, std::uint8_t layer_top = 15) {
    Board b;
    b.layer_top = folded ? 1 : layer_top;
    b.fill = 0xF0;
    Module m;
    m.outlines = 2;
    m.fill = 0x30;
    m.names = {{"U1", 60, 50, 0xF0}, {"7400", 60, 50, 0x21}};
    m.pads = {{"1", "GND", 1, 60, 60, 35, 0, 0, 0x20}, {"2", "VCC", 2, 60, 60, 35, 100, 0, 0xF9}};
    b.modules = {m};
    b.edges = {{0, 0, 0, 0xF0}, {1, 100, 0, 0x20}, {0x30, 100, 100, 0x41}};
    const std::uint16_t vcc = b.net_id(0, 1);
    int i = 0;
    for (const LayerByte& l : kFolds) {
        const std::uint8_t layer = folded ? l.out : l.in;
        b.texts.push_back({std::string(static_cast<std::size_t>(i % 3), 'T'), layer, 50, 60, 2, 0xF0,
                           static_cast<std::int16_t>(i), 5, 0x20});
        b.tracks.push_back({layer, 12, static_cast<std::int16_t>(i), 7, i % 2 ? vcc : std::uint16_t{0}});
        ++i;
    }
    return b;
}

// The fold in words of layers, for boards of any contents.
std::uint8_t folded_layer(std::uint8_t byte) {
    const int layer = (byte >> 4) + 1;
    const int onto = layer % 2 == 1 ? 1 : 2;
    return static_cast<std::uint8_t>(((onto - 1) << 4) | (byte & 0x0F));
}

Board folded(Board b) {
    b.layer_top = 1;
    for (Text& t : b.texts) t.layer_byte = folded_layer(t.layer_byte);
    for (Track& t : b.tracks) t.ltc = folded_layer(t.ltc);
    return b;
}

TEST(Nuskave, FoldsTextsAndTracksOntoTwoLayers) {
    // Whatever the board's layer count, the output is a two-layer board.
    for (std::uint8_t layer_top : {0, 1, 2, 15, 255}) {
        Sandbox box;
        const Bytes in = layered_board(false, layer_top).bytes();
        box.write("in.brd", in);
        RunResult r = box.run("NUSKAVE", {"in.brd", "out.brd"});
        EXPECT_EQ(r.output, kRan);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(box.read("out.brd"), layered_board(true).bytes()) << int{layer_top};
        EXPECT_EQ(box.read("in.brd"), in);
    }
}

TEST(Nuskave, EveryLayerByte) {
    Board b;
    for (int v = 0; v < 256; ++v) {
        b.texts.push_back({"X", static_cast<std::uint8_t>(v)});
        b.tracks.push_back({static_cast<std::uint8_t>(v), 10, static_cast<std::int16_t>(v), 0, 0});
    }
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult r = box.run("NUSKAVE", {"in.brd", "out.brd"});
    EXPECT_EQ(r.output, kRan);
    EXPECT_EQ(box.read("out.brd"), folded(b).bytes());
}

TEST(Nuskave, EmptyBoardGetsTwoLayers) {
    Board b;
    b.layer_top = 0;
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult r = box.run("NUSKAVE", {"in.brd", "out.brd"});
    EXPECT_EQ(r.output, kRan);
    Bytes expected = b.bytes();
    expected[11] = 1;
    EXPECT_EQ(box.read("out.brd"), expected);
}

TEST(Nuskave, FramePaths) {
    const Bytes board = layered_board(false).bytes();
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    const Bytes written = layered_board(true).bytes();
    const std::vector<FramePath> cases = {
        {"no arguments", {}, false, "", kUsage, 1},
        {"too many", {"in.brd", "out.brd", "x"}, false, "", kUsage, 1},
        {"overwrite: Esc", {"in.brd", "out.brd"}, true, "\x1b", question + "Cancelled.\n", 0},
        {"overwrite: no key", {"in.brd", "out.brd"}, true, "", question + "Cancelled.\n", 0},
        {"overwrite: Y", {"in.brd", "out.brd"}, true, "Y", question + "YES...\nWorking...\n\nDone.\n", 0, written},
        {"missing input", {"none.brd", "out.brd"}, false, "", "ERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output folder", {"in.brd", "nodir/out.brd"}, false, "", "ERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"same file", {"in.brd", "in.brd"}, false, "y",
         "\nThe OUTFILE [in.brd] exists -- overwrite? Y/[N]: YES...\n"
         "ERROR: OUTFILE [in.brd] is the same file as [in.brd]\n",
         1},
        {"write fails", {"in.brd", "/dev/full"}, false, "y", overwrite_question("/dev/full") + "YES...\n" + "Working...\n" + "Unable to close OUTFILE...\n\nDone.\n", 1},
    };
    check_frame_paths({"NUSKAVE", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Nuskave, BadBoardsEndWithStatusOneAndNoDone) {
    Board good = layered_board(false);
    good.modules.push_back(good.modules.front());  // a second module, for the bad marks
    for (const BadBoard& bad : bad_boards(good)) {
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r = box.run("NUSKAVE", {"in.brd", "out.brd"});
        EXPECT_EQ(r.output, kHead + "Working...\n" + bad.message + "\n") << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        // No board is written.
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
        EXPECT_EQ(box.read("in.brd"), bad.in) << bad.what;
    }
}

TEST(Nuskave, RandomBoardsFlattenedTwiceEqualOnce) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const Board b = random_board(seed);
        Sandbox box;
        box.write("in.brd", b.bytes());
        RunResult once = box.run("NUSKAVE", {"in.brd", "once.brd"});
        RunResult twice = box.run("NUSKAVE", {"once.brd", "twice.brd"});
        EXPECT_EQ(once.output, kRan) << seed;
        EXPECT_EQ(twice.output, kRan) << seed;
        EXPECT_EQ(box.read("once.brd"), folded(b).bytes()) << seed;
        EXPECT_EQ(box.read("twice.brd"), box.read("once.brd")) << seed;
    }
}

TEST(Nuskave, BoardOfTheMostTrackPoints) {
    Board b = layered_board(false);
    b.tracks.clear();
    for (int i = 0; i < 65535; ++i)
        b.tracks.push_back({static_cast<std::uint8_t>(i * 13), 12, static_cast<std::int16_t>(i), 0,
                            static_cast<std::uint16_t>(i)});
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult r = box.run("NUSKAVE", {"in.brd", "out.brd"});
    EXPECT_EQ(r.output, kRan);
    EXPECT_EQ(box.read("out.brd"), folded(b).bytes());
}

}  // namespace
