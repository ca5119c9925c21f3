// MIRTOK end to end: layers 1 and 2 of free texts and track points change
// places; everything else is carried through.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/layer_programs.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Swap Layer 1/2 Utility v1.10\n");
const std::string kUsage =
    "Usage: MIRTOK <InFile> <OutFile>\n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n";
const std::string kRan = kHead + kLayerRun;

// Layer bytes and what the swap makes of them: the high nibble 0 <-> 1, the
// low nibble (zone bit 3, continuation bit 0, bits 1 and 2) kept.
const LayerByte kSwaps[] = {
    {0x00, 0x10}, {0x01, 0x11}, {0x08, 0x18}, {0x09, 0x19}, {0x0F, 0x1F}, {0x06, 0x16},
    {0x10, 0x00}, {0x11, 0x01}, {0x19, 0x09}, {0x1E, 0x0E}, {0x1F, 0x0F},
    {0x20, 0x20}, {0x31, 0x31}, {0x29, 0x29}, {0xE8, 0xE8}, {0xF0, 0xF0}, {0xFF, 0xFF},
};

// A four-layer board whose modules and edges are full of bytes that look
// like layer codes; the texts and tracks carry the layer bytes of kSwaps.
Board layered_board(bool swapped) {
    Board b;
    b.layer_top = 3;
    b.fill = 0x10;
    Module m;
    m.outlines = 3;
    m.fill = 0x00;
    m.names = {{"U1", 60, 50, 0x10}, {"7400", 60, 50, 0x01}};
    m.pads = {{"1", "GND", 1, 60, 60, 35, 0, 0, 0x10}, {"2", "VCC", 2, 60, 60, 35, 100, 0, 0x00}};
    Module n;
    n.fill = 0x11;
    n.pads = {{"1", "GND", 4, 40, 40, 0, 0, 0, 0x19}};
    b.modules = {m, n};
    b.edges = {{0, 0, 0, 0x10}, {1, 100, 0, 0x00}, {0x10, 100, 100, 0x01}};
    const std::uint16_t gnd = b.net_id(0, 0);
    int i = 0;
    for (const LayerByte& l : kSwaps) {
        const std::uint8_t layer = swapped ? l.out : l.in;
        b.texts.push_back({std::string(static_cast<std::size_t>(i % 4), 'T'), layer, 50, 60, 1, 0x10,
                           static_cast<std::int16_t>(i), 5, 0x10});
        b.tracks.push_back({layer, 12, static_cast<std::int16_t>(i), 7, i % 2 ? gnd : std::uint16_t{0}});
        ++i;
    }
    return b;
}

// The swap in words of layers, for boards of any contents.
std::uint8_t swapped_layer(std::uint8_t byte) {
    int layer = (byte >> 4) + 1;
    if (layer == 1) layer = 2;
    else if (layer == 2) layer = 1;
    return static_cast<std::uint8_t>(((layer - 1) << 4) | (byte & 0x0F));
}

Board swapped(Board b);
const LayerProgram kMirtok{"MIRTOK", kHead, swapped};

Board swapped(Board b) {
    for (Text& t : b.texts) t.layer_byte = swapped_layer(t.layer_byte);
    for (Track& t : b.tracks) t.ltc = swapped_layer(t.ltc);
    return b;
}

TEST(Mirtok, SwapsLayersOneAndTwoOfTextsAndTracks) {
    check_layer_run(kMirtok, layered_board(false).bytes(), layered_board(true).bytes());
}

TEST(Mirtok, EveryLayerByte) {
    const Board b = every_layer_byte_board();
    check_layer_run(kMirtok, b.bytes(), swapped(b).bytes());
}

TEST(Mirtok, EmptySectionsAndAnEmptyBoard) {
    Board only_modules = layered_board(false);
    only_modules.texts.clear();
    only_modules.edges.clear();
    only_modules.tracks.clear();
    check_layer_run(kMirtok, Board{}.bytes(), Board{}.bytes(), "empty board");
    check_layer_run(kMirtok, only_modules.bytes(), only_modules.bytes(), "only modules");
}

TEST(Mirtok, FramePaths) {
    const Bytes board = layered_board(false).bytes();
    const std::string question = overwrite_question("out.brd");
    const Bytes written = layered_board(true).bytes();
    std::vector<FramePath> cases = {
        {"too few", {"in.brd"}, false, "", kUsage, 1},
        {"overwrite: Enter", {"in.brd", "out.brd"}, true, "\r", question + "Cancelled.\n", 0},
        {"overwrite: n", {"in.brd", "out.brd"}, true, "n", question + "Cancelled.\n", 0},
        // No confirmation follows: Y is the only question.
        {"overwrite: y", {"in.brd", "out.brd"}, true, "y", question + "YES...\n" + kLayerRun, 0, written},
        {"same file", {"in.brd", "./in.brd"}, false, "y",
         overwrite_question("./in.brd") + "YES...\nERROR: OUTFILE [./in.brd] is the same file as [in.brd]\n", 1},
    };
    for (FramePath& c : layer_frame_paths(kUsage)) cases.push_back(c);
    check_frame_paths({"MIRTOK", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Mirtok, ClosedStandardDescriptorsNeverBecomeTheOutput) {
    // A closed descriptor would be the first one the output's file takes;
    // the screen text would then land in the board.
    const std::vector<std::vector<int>> closed = {{0}, {1}, {2}, {0, 1}, {1, 2}, {0, 1, 2}};
    for (const std::vector<int>& fds : closed) {
        std::string what = "closed:";
        for (int fd : fds) what.append(" ").append(std::to_string(fd));
        Sandbox box;
        box.write("in.brd", layered_board(false).bytes());
        box.closed_descriptors = fds;
        RunResult r = box.run("MIRTOK", {"in.brd", "out.brd"});
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(box.read("out.brd"), layered_board(true).bytes()) << what;
        const bool screen_open = std::find(fds.begin(), fds.end(), 1) == fds.end();
        EXPECT_EQ(r.output, screen_open ? kHead + "Working...\n\nDone.\n" : "") << what;
    }
}

TEST(Mirtok, BadBoardsEndWithStatusOneAndNoDone) { check_layer_bad_boards(kMirtok, layered_board(false)); }

TEST(Mirtok, RandomBoardsSwappedTwiceComeBack) {
    check_random_boards_twice(kMirtok, [](const Bytes& in, const Bytes&) { return in; });
}

// Every count of the header at its largest: 65,535 words of modules, 65,535
// bytes of texts, 65,535 edge points and 65,535 track points; the module
// section alone passes 64 KB.
Board board_at_the_limits() {
    Board b;
    b.layer_top = 15;
    for (int pads : {1819, 1818, 1818}) {
        Module m;
        m.outlines = pads == 1819 ? 1 : 0;
        m.pads.assign(static_cast<std::size_t>(pads), Pad{"1", "GND"});
        b.modules.push_back(m);
    }
    for (int i = 0; i < 234; ++i) b.texts.push_back({std::string(255, 'L'), static_cast<std::uint8_t>(i)});
    b.texts.push_back({std::string(225, 'E'), 0x19});
    for (int i = 0; i < 65535; ++i) b.edges.push_back({static_cast<std::uint8_t>(i % 7 != 0), 0, 0, 0x10});
    for (int i = 0; i < 65535; ++i)
        b.tracks.push_back({static_cast<std::uint8_t>(i * 7), 12, static_cast<std::int16_t>(i), 0,
                            static_cast<std::uint16_t>(i)});
    return b;
}

TEST(Mirtok, BoardAtTheFormatsLimits) {
    const Board b = board_at_the_limits();
    const Bytes in = b.bytes();
    ASSERT_EQ(word(in, 30), 65535);
    ASSERT_EQ(word(in, 32), 65535);
    ASSERT_EQ(word(in, 34), 65535);
    ASSERT_EQ(word(in, 36), 65535);
    ASSERT_EQ(in.size(), 48u + 2u * 65535 + 65535 + 8u * 65535 + 8u * 65535);
    Sandbox box;
    box.write("in.brd", in);
    RunResult once = box.run("MIRTOK", {"in.brd", "once.brd"});
    RunResult twice = box.run("MIRTOK", {"once.brd", "twice.brd"});
    EXPECT_EQ(once.output, kRan);
    EXPECT_EQ(once.status, 0);
    EXPECT_EQ(box.read("once.brd"), swapped(b).bytes());
    EXPECT_EQ(box.read("twice.brd"), in);
}

}  // namespace
