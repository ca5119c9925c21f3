// NUSKAVE end to end: texts and track points of odd layers go to layer 1,
// of even layers to layer 2, and the header says two layers.
#include <gtest/gtest.h>

#include "tests/support/layer_programs.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Board Flatten Utility v1.10\n");
const std::string kUsage =
    "Usage: NUSKAVE <InFile> <OutFile>\n"
    " <InFile>   The OrCADPCB board file to be flattened to 2 layers\n"
    " <OutFile>  The flattened OrCADPCB board file\n";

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

Board folded(Board b);
const LayerProgram kNuskave{"NUSKAVE", kHead, folded};

Board folded(Board b) {
    b.layer_top = 1;
    for (Text& t : b.texts) t.layer_byte = folded_layer(t.layer_byte);
    for (Track& t : b.tracks) t.ltc = folded_layer(t.ltc);
    return b;
}

TEST(Nuskave, FoldsTextsAndTracksOntoTwoLayers) {
    // Whatever the board's layer count, the output is a two-layer board.
    for (std::uint8_t layer_top : {0, 1, 2, 15, 255})
        check_layer_run(kNuskave, layered_board(false, layer_top).bytes(), layered_board(true).bytes(),
                        "layer_top " + std::to_string(layer_top));
}

TEST(Nuskave, EveryLayerByte) {
    const Board b = every_layer_byte_board();
    check_layer_run(kNuskave, b.bytes(), folded(b).bytes());
}

TEST(Nuskave, EmptyBoardGetsTwoLayers) {
    Board b;
    b.layer_top = 0;
    Bytes expected = b.bytes();
    expected[11] = 1;
    check_layer_run(kNuskave, b.bytes(), expected);
}

TEST(Nuskave, FramePaths) {
    const Bytes board = layered_board(false).bytes();
    const std::string question = overwrite_question("out.brd");
    const Bytes written = layered_board(true).bytes();
    std::vector<FramePath> cases = {
        {"no arguments", {}, false, "", kUsage, 1},
        {"overwrite: Esc", {"in.brd", "out.brd"}, true, "\x1b", question + "Cancelled.\n", 0},
        {"overwrite: Y", {"in.brd", "out.brd"}, true, "Y", question + "YES...\n" + kLayerRun, 0, written},
        {"same file", {"in.brd", "in.brd"}, false, "y",
         overwrite_question("in.brd") + "YES...\nERROR: OUTFILE [in.brd] is the same file as [in.brd]\n", 1},
    };
    for (FramePath& c : layer_frame_paths(kUsage)) cases.push_back(c);
    check_frame_paths({"NUSKAVE", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Nuskave, BadBoardsEndWithStatusOneAndNoDone) {
    Board good = layered_board(false);
    good.modules.push_back(good.modules.front());  // a second module, for the bad marks
    check_layer_bad_boards(kNuskave, good);
}

TEST(Nuskave, RandomBoardsFlattenedTwiceEqualOnce) {
    check_random_boards_twice(kNuskave, [](const Bytes&, const Bytes& once) { return once; });
}

TEST(Nuskave, BoardOfTheMostTrackPoints) {
    Board b = layered_board(false);
    b.tracks.clear();
    for (int i = 0; i < 65535; ++i)
        b.tracks.push_back({static_cast<std::uint8_t>(i * 13), 12, static_cast<std::int16_t>(i), 0,
                            static_cast<std::uint16_t>(i)});
    check_layer_run(kNuskave, b.bytes(), folded(b).bytes());
}

}  // namespace
