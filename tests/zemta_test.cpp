// ZEMTA end to end: the track section of a board, all layers or one, with
// every net cleared; the real length of the board checked against its header.
#include <gtest/gtest.h>

#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Route Export Utility 1.10\n");
const std::string kUsage =
    "\nUsage: ZEMTA <InFile> <OutFile> {Layer}\n"
    " <InFile>   The PCB layout from which to extract routes\n"
    " <OutFile>  Routes ONLY, extracted from <InFile>\n"
    " <Layer>    Optional: Only extract from this layer (default=ALL layers)\n";
const std::string kWriting = "\nWriting routes to output file...";
const std::string kDone = "\nDone.\n";
const std::string kRange = "Layer must be in range 1..16";
const std::string kNotABoard = "\nERROR: Not an OrCAD/PCB v2.xx file.";
const std::string kCorrupt = "\nERROR: PCB file is corrupt.";

// Track points on layers 1, 2, 3 and 16: runs, continuation and zone points,
// the two bits no program reads (0x06), nets on most of them.
Board routed_board() {
    Board b;
    b.layer_top = 3;
    Module m;
    m.outlines = 3;
    m.names = {{"U1"}, {"7400"}};
    m.pads = {{"1", "GND"}, {"2", "VCC"}};
    b.modules = {m};
    b.texts = {{"ROUTES", 0x10}};
    b.edges = {{0, 0, 0}, {1, 1000, 0}};
    const std::uint16_t gnd = b.net_id(0, 0), vcc = b.net_id(0, 1);
    b.tracks = {
        {0x00, 12, 100, 100, gnd},   // 0: layer 1 run
        {0x01, 12, 200, -100, gnd},  // 1
        {0x10, 25, 300, 300, vcc},   // 2: layer 2 run
        {0x17, 25, 400, 300, vcc},   // 3: layer 2, bits 1 and 2 set
        {0x18, 10, -50, 0, gnd},     // 4: layer 2 zone
        {0x19, 10, 50, 0, gnd},      // 5
        {0x20, 8, 7, 8, 0},          // 6: layer 3, no net
        {0xF1, 255, 32767, -32768, 0xFFFF},  // 7: layer 16
        {0x11, 12, 1, 2, vcc},       // 8: layer 2 continuation after another layer
    };
    return b;
}

// A module section of 65,535 words (131,070 bytes) in three blocks: a
// block's own offsets are 16-bit, so no single block is that long.
Board widest_module_section() {
    Board b;
    Module m;
    m.pads.resize(1818);
    b.modules = {m, m, m};
    b.modules[0].outlines = 1;
    b.modules[0].pads.resize(1819);
    return b;
}

Bytes routes(const Board& b, const std::vector<std::size_t>& picked) {
    std::vector<Track> t;
    for (std::size_t i : picked) {
        t.push_back(b.tracks[i]);
        t.back().net = 0;
    }
    return track_bytes(t);
}

TEST(Zemta, ExportsTheTracksOfOneOrEveryLayer) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::size_t> records;
    };
    const Case cases[] = {
        {{"in.brd", "out.rte"}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {{"in.brd", "out.rte", "1"}, {0, 1}},
        {{"in.brd", "out.rte", "2"}, {2, 3, 4, 5, 8}},  // zone points of the layer too
        {{"in.brd", "out.rte", " +2 and more"}, {2, 3, 4, 5, 8}},
        {{"in.brd", "out.rte", "3"}, {6}},
        {{"in.brd", "out.rte", "16"}, {7}},
        {{"in.brd", "out.rte", "4"}, {}},  // no track there: an empty route file
        {{"in.brd", "out.rte", "17", "extra"}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // four arguments: no filter
    };
    const Board b = routed_board();
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", b.bytes());
        RunResult r = box.run("ZEMTA", c.args);
        const std::string what = c.args.size() > 2 ? c.args[2] : "all";
        EXPECT_EQ(r.output, kHead + kWriting + kDone) << what;
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.errors, "") << what;
        EXPECT_EQ(box.read("out.rte"), routes(b, c.records)) << what;
        EXPECT_EQ(box.read("in.brd"), b.bytes()) << what;
    }
}

TEST(Zemta, BoardWithoutTracksGivesAnEmptyRouteFile) {
    Board b = routed_board();
    b.tracks.clear();
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult r = box.run("ZEMTA", {"in.brd", "out.rte"});
    EXPECT_EQ(r.output, kHead + kWriting + kDone);
    EXPECT_TRUE(box.exists("out.rte"));
    EXPECT_EQ(box.read("out.rte"), Bytes{});
}

TEST(Zemta, FramePaths) {
    const Bytes board = routed_board().bytes();
    const std::string question = "\nThe OUTFILE [out.rte] exists -- overwrite? Y/[N]: ";
    const std::vector<FramePath> cases = {
        {"no arguments", {}, false, "", kUsage, 1},
        {"one argument", {"in.brd"}, false, "", kUsage, 1},
        {"overwrite: Enter", {"in.brd", "out.rte"}, true, "\r", question + "Cancelled.\n", 0},
        {"overwrite: n", {"in.brd", "out.rte", "99"}, true, "n", question + "Cancelled.\n", 0},
        {"missing input", {"none.brd", "out.rte"}, false, "", "\nERROR: Cannot open InFile [none.brd]\n", 1},
        {"missing input before a bad layer", {"none.brd", "out.rte", "0"}, false, "",
         "\nERROR: Cannot open InFile [none.brd]\n", 1},
        {"input is a folder", {".", "out.rte"}, false, "", "\nERROR: Cannot open InFile [.]\n", 1},
        {"output folder missing", {"in.brd", "nodir/out.rte"}, false, "",
         "\nERROR: Cannot open OutFile [nodir/out.rte]\n", 1},
        {"layer 0", {"in.brd", "out.rte", "0"}, false, "", kRange + "\n", 1},
        {"layer 17", {"in.brd", "out.rte", "17"}, false, "", kRange + "\n", 1},
        {"layer -1", {"in.brd", "out.rte", "-1"}, false, "", kRange + "\n", 1},
        {"layer 65538 does not wrap to 2", {"in.brd", "out.rte", "65538"}, false, "", kRange + "\n", 1},
        {"layer a word", {"in.brd", "out.rte", "two"}, false, "", kRange + "\n", 1},
        {"layer empty", {"in.brd", "out.rte", ""}, false, "", kRange + "\n", 1},
        // The layer is checked after the opens: the run fails and the old file stays.
        {"overwrite Y, then a bad layer", {"in.brd", "out.rte", "x"}, true, "Y", question + "YES...\n" + kRange + "\n", 1},
        {"same file", {"in.brd", "./in.brd"}, false, "y",
         "\nThe OUTFILE [./in.brd] exists -- overwrite? Y/[N]: YES...\n"
         "ERROR: OUTFILE [./in.brd] is the same file as [in.brd]\n",
         1},
        {"write fails", {"in.brd", "/dev/full"}, false, "y",
         overwrite_question("/dev/full") + "YES...\n" + kWriting + "\nUnable to close OutFile..." + kDone, 1},
    };
    check_frame_paths({"ZEMTA", kHead, {{"in.brd", board}}, "out.rte"}, cases);
}

TEST(Zemta, BoardsThatAreNotWhatTheirHeaderSaysAreRefused) {
    const Bytes good = routed_board().bytes();
    Bytes not_board = good;
    not_board[8] = 0xAC;
    Bytes longer = good;
    longer.push_back(0);
    Bytes shorter(good.begin(), good.end() - 1);
    Bytes more_tracks = good;
    set_word(more_tracks, 36, static_cast<std::uint16_t>(word(good, 36) + 1));
    Bytes bigger_modules = good;
    set_word(bigger_modules, 30, 0xFFFF);
    struct Case {
        const char* what;
        Bytes in;
        std::string printed;
    };
    const Case cases[] = {
        {"not a board", not_board, kNotABoard},
        {"shorter than a header", Bytes(good.begin(), good.begin() + 47), kNotABoard},
        {"empty file", Bytes{}, kNotABoard},
        {"one byte extra", longer, kCorrupt},
        {"one byte short", shorter, kCorrupt},
        {"one track more in the header", more_tracks, kCorrupt},
        {"module section beyond 64 KB in the header", bigger_modules, kCorrupt},
        {"header alone with tracks announced", Bytes(good.begin(), good.begin() + 48), kCorrupt},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", c.in);
        RunResult r = box.run("ZEMTA", {"in.brd", "out.rte"});
        EXPECT_EQ(r.output, kHead + c.printed + "\n") << c.what;  // no final message
        EXPECT_EQ(r.status, 1) << c.what;
        // The run fails: no route file is written.
        EXPECT_FALSE(box.exists("out.rte")) << c.what;
    }
}

TEST(Zemta, OnlyTheHeaderAndTheTrackSectionAreRead) {
    // A broken module mark ZEMTA never looks at; the length still agrees.
    const Board b = routed_board();
    Bytes in = b.bytes();
    in[48 + 8] = 0x00;
    Sandbox box;
    box.write("in.brd", in);
    RunResult r = box.run("ZEMTA", {"in.brd", "out.rte", "2"});
    EXPECT_EQ(r.output, kHead + kWriting + kDone);
    EXPECT_EQ(box.read("out.rte"), routes(b, {2, 3, 4, 5, 8}));
}

TEST(Zemta, BoardReadFromAPipeIsRefusedCalmly) {
    // Its length cannot be told, so its header cannot be vouched for.
    Sandbox box;
    const Bytes board = routed_board().bytes();
    RunResult r = box.run("ZEMTA", {"/dev/stdin", "out.rte"}, std::string(board.begin(), board.end()));
    EXPECT_EQ(r.output, kHead + kCorrupt + "\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(box.exists("out.rte"));
}

TEST(Zemta, BoardAtTheFormatsLimits) {
    // A module section of 65,535 words (131,070 bytes) and 65,535 track
    // points: every position lies far beyond 16 bits.
    Board b = widest_module_section();
    for (int i = 0; i < 65535; ++i)
        b.tracks.push_back({static_cast<std::uint8_t>((i % 3) << 4 | (i % 2)), static_cast<std::uint8_t>(i), static_cast<std::int16_t>(i),
                            static_cast<std::int16_t>(-i), static_cast<std::uint16_t>(i + 1)});
    const Bytes in = b.bytes();
    ASSERT_EQ(word(in, 30), 65535);
    ASSERT_EQ(word(in, 36), 65535);
    std::vector<std::size_t> all, layer3;
    for (std::size_t i = 0; i < b.tracks.size(); ++i) {
        all.push_back(i);
        if (i % 3 == 2) layer3.push_back(i);
    }
    Sandbox box;
    box.write("in.brd", in);
    RunResult r = box.run("ZEMTA", {"in.brd", "all.rte"});
    EXPECT_EQ(r.output, kHead + kWriting + kDone);
    EXPECT_EQ(box.read("all.rte"), routes(b, all));
    r = box.run("ZEMTA", {"in.brd", "layer3.rte", "3"});
    EXPECT_EQ(r.output, kHead + kWriting + kDone);
    EXPECT_EQ(box.read("layer3.rte"), routes(b, layer3));
}

}  // namespace
