// WILSOF end to end: zone points of one layer, all of them or those of one
// net, become plain track points in place.
#include <gtest/gtest.h>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

// Runs WILSOF in a sandbox on boards built in memory, then compares the whole console text and the
// bytes of the written board with expectations worked out here. zone_board() supplies the input
// and converted() applies the expected change to chosen records, while confirm_line(), scanned()
// and ran() assemble the text in the order the program prints it. The hand-made cases share one
// board and name its track records by index, so records, index lists and printed net ids must
// change together. Later tests chain the tool after DRAMEK, feed it damaged boards and repeat the
// rule on random ones.
const std::string kHead = banner("OrCAD/PCB Zone to Track Conversion Utility 1.10\n");
const std::string kUsage =
    "Usage: WILSOF <InFile> <OutFile> <FrLayer> <ToLayer> {FrNet}\n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n"
    " <FrLayer>  The current layer of the zones to be converted\n"
    " <ToLayer>  The desired layer for the converted tracks\n"
    " {FrNet}    Optional: only convert zones in FrNet (default=ALL zones)\n";
// No line break at the end, because the stars, one for each converted point, follow on the same
// line.
const std::string kScanTracks = "Scanning tracks... ";

// net8 is the net as the program shows it, filled with blanks to eight characters, for example
// "GND     ". Leaving it empty selects the wording for a run without a net. The text stops after
// the question, since ran() appends the echoed "YES..." directly.
std::string confirm_line(int from, int to, const std::string& net8 = "") {
    const std::string f = std::to_string(from), t = std::to_string(to);
    if (net8.empty()) return "Changing ALL ZONES on layer [" + f + "] to tracks on layer [" + t + "], \nProceed? [Y]/N  ";
    return "Changing ALL ZONES on layer [" + f + "] Net [" + net8 + "], to tracks on layer [" + t +
           "], \nProceed? [Y]/N  ";
}

// A confirmed run: its confirmation line, what the processing printed, the
// code report and "Done." on the same line.
std::string ran(const std::string& confirm, const std::string& printed, int code) {
    return kHead + confirm + "YES...\nWorking...\n" + printed + "\nReturn code = " + std::to_string(code) + "Done.\n";
}

// ids holds each matching pad's id as four hex digits and a blank, in board order, such as "0036
// 007E ". With no match it is empty, which leaves a blank line before "0 pads found".
std::string scanned(const std::string& ids, int pads) {
    return "\nScanning for pads in target net...\n" + ids + "\n" + std::to_string(pads) + " pads found\n\n";
}

// GND on module 0 pad 0 and module 1 pad 1, "gnd" and "GNDA" as near misses.
Board zone_board() {
    Board b;
    Module a;
    a.outlines = 2;
    a.names = {{"U1"}, {"7400"}};
    a.pads = {{"1", "GND"}, {"2", "VCC"}, {"3", "GNDA"}};
    a.fill = 0x33;
    Module c;
    c.pads = {{"1", "gnd"}, {"2", "GND"}};
    b.modules = {a, c};
    b.texts = {{"ZONES", 0x18}};
    b.edges = {{0, 0, 0}, {1, 700, 0}};
    b.fill = 0x77;
    // net_id() takes a module index and a pad index, so the modules must be in place first. The
    // expected scans spell these ids out: g1 is 0036, v is 0042, lower is 0072 and g2 is 007E. The
    // two GND pads have different ids, so a net is a set of ids, not a single one.
    const std::uint16_t g1 = b.net_id(0, 0), g2 = b.net_id(1, 1), v = b.net_id(0, 1), lower = b.net_id(1, 0);
    // The first value holds the layer less one in its high four bits and the zone mark in 0x08:
    // 0x28 gives 2, so layer 3, with the mark set. Add new records at the end, because the tests
    // pick them by position.
    b.tracks = {
        {0x28, 10, 0, 0, g1},   // 0: zone start, layer 3, GND
        {0x29, 10, 50, 0, g1},  // 1: zone continuation
        {0x2F, 10, 60, 9, g2},  // 2: bits 1 and 2 set, on the other GND pad
        {0x20, 12, 1, 1, g1},   // 3: plain track on layer 3: never
        {0x21, 12, 2, 2, g1},   // 4: plain continuation on layer 3: never
        {0x18, 10, 3, 3, g1},   // 5: zone on layer 2: never
        {0x28, 10, 4, 4, v},    // 6: zone of VCC
        {0x29, 10, 5, 5, 0},    // 7: zone without a net
        {0x2A, 10, 6, 6, lower},  // 8: zone of "gnd"
    };
    return b;
}

// The board with the records `which` converted to layer `to`.
Board converted(Board b, std::initializer_list<std::size_t> which, int to) {
    // b is the function's own copy, so the caller's board still stands for the untouched input.
    for (std::size_t i : which) {
        Track& t = b.tracks[i];
        // Keeps the low three bits, drops the zone mark and puts in the new layer. Record 2 sent
        // to layer 1 goes from 0x2F to 0x07; sent to layer 16 it becomes 0xF7.
        t.ltc = static_cast<std::uint8_t>(((to - 1) << 4) | (t.ltc & 0x07));
        t.net = 0;
    }
    return b;
}

// Record 2 carries the id of the second GND pad, so it changes only if the ids of all matching
// pads are collected. Records 6 to 8 are zone points on the same layer and must stay, having
// another net or none.
TEST(Wilsof, WithANetOnlyItsZonePointsOfTheLayerBecomeTracks) {
    Sandbox box;
    const Board b = zone_board();
    box.write("in.brd", b.bytes());
    RunResult r = box.run("WILSOF", {"in.brd", "out.brd", "3", "1", "GND"}, "y");
    EXPECT_EQ(r.output, ran(confirm_line(3, 1, "GND     "), scanned("0036 007E ", 2) + kScanTracks + "***", 0));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(box.read("out.brd"), converted(b, {0, 1, 2}, 1).bytes());
    EXPECT_EQ(box.read("in.brd"), b.bytes());
}

TEST(Wilsof, WithoutANetEveryZonePointOfTheLayerBecomesATrack) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int from, to;
        std::string stars;
        // Each list refers to an array that lives as long as the braced `cases` array below.
        // Moving the rows into a std::vector would copy the lists but not their arrays, and leave
        // them dangling.
        std::initializer_list<std::size_t> which;
    };
    // Without a net, record 7, which has none, is converted as well, and no pad scan is printed.
    // Converting layer 3 to itself is still a change: 0x28 becomes 0x20 and the net is cleared.
    const Case cases[] = {
        {"four arguments", {"in.brd", "out.brd", "3", "16"}, 3, 16, "******", {0, 1, 2, 6, 7, 8}},
        // Six or more: the fifth is not read as a net.
        {"six arguments", {"in.brd", "out.brd", "3", "16", "GND", "x"}, 3, 16, "******", {0, 1, 2, 6, 7, 8}},
        {"same layer", {"in.brd", "out.brd", "3", "3"}, 3, 3, "******", {0, 1, 2, 6, 7, 8}},
        {"layer 2", {"in.brd", "out.brd", "2", "1"}, 2, 1, "*", {5}},
        {"no zone on the layer", {"in.brd", "out.brd", "16", "1"}, 16, 1, "", {}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        const Board b = zone_board();
        box.write("in.brd", b.bytes());
        // Enter accepts here, because Y is the default of the confirmation.
        RunResult r = box.run("WILSOF", c.args, "\r");
        EXPECT_EQ(r.output, ran(confirm_line(c.from, c.to), kScanTracks + c.stars, 0)) << c.what;
        EXPECT_EQ(box.read("out.brd"), converted(b, c.which, c.to).bytes()) << c.what;
    }
}

TEST(Wilsof, NetArgument) {
    struct Case {
        std::string arg, shown, ids;
        int pads;
        std::initializer_list<std::size_t> which;
    };
    // The shown name is also the one searched for: "GNDALONG" does not fall back to GNDA or GND. A
    // name that matches no pad must not pick up record 7, whose net is 0.
    const Case cases[] = {
        {"GND extra", "GND     ", "0036 007E ", 2, {0, 1, 2}},  // cut at the blank
        {"gnd", "gnd     ", "0072 ", 1, {8}},                 // letter case counts
        {"VCC", "VCC     ", "0042 ", 1, {6}},
        {"GNDALONGER", "GNDALONG", "", 0, {}},                // at most 8 characters
        {"NOSUCH", "NOSUCH  ", "", 0, {}},                    // no pad: the board is copied
    };
    for (const Case& c : cases) {
        Sandbox box;
        const Board b = zone_board();
        box.write("in.brd", b.bytes());
        RunResult r = box.run("WILSOF", {"in.brd", "out.brd", "3", "2", c.arg}, "y");
        EXPECT_EQ(r.output, ran(confirm_line(3, 2, c.shown),
                                scanned(c.ids, c.pads) + kScanTracks + std::string(c.which.size(), '*'), 0))
            << c.arg;
        EXPECT_EQ(box.read("out.brd"), converted(b, c.which, 2).bytes()) << c.arg;
    }
}

TEST(Wilsof, TurnsADramekZoneIntoSeparateTwoPointRuns) {
    Sandbox box;
    Board b = zone_board();
    const std::uint16_t g = b.net_id(0, 0);
    // Four points of one open run on layer 1, three sides of a square.
    b.tracks = {{0x00, 12, 0, 0, g}, {0x01, 12, 100, 0, g}, {0x01, 12, 100, 100, g}, {0x01, 12, 0, 100, g}};
    box.write("in.brd", b.bytes());
    RunResult zone = box.run("DRAMEK", {"in.brd", "zone.brd", "1", "2", "GND"}, "y");
    // The second run reads the board written by the first, so the test stops here if DRAMEK
    // failed.
    ASSERT_EQ(zone.status, 0);
    ASSERT_NE(zone.output.find("2 units added.\n"), std::string::npos) << zone.output;
    RunResult r = box.run("WILSOF", {"zone.brd", "out.brd", "2", "1", "GND"}, "y");
    EXPECT_EQ(r.output, ran(confirm_line(2, 1, "GND     "), scanned("0036 007E ", 2) + kScanTracks + "******", 0));
    // P1 P2, P3 P2, P4 P3: three runs of two points, without a net.
    Board expected = b;
    // The three segments take six records, two more than the four points drawn, in line with the
    // "2 units added." above. WILSOF keeps their order and start or continuation bits.
    expected.tracks = {{0x00, 12, 0, 0, 0},     {0x01, 12, 100, 0, 0}, {0x00, 12, 100, 100, 0},
                       {0x01, 12, 100, 0, 0},   {0x00, 12, 0, 100, 0}, {0x01, 12, 100, 100, 0}};
    EXPECT_EQ(box.read("out.brd"), expected.bytes());
}

TEST(Wilsof, FramePaths) {
    const Bytes board = zone_board().bytes();
    const std::string from_range = "From Layer must be in range 1..16";
    const std::string to_range = "TO Layer must be in range 1..16";
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    // A row gives its label, the arguments, whether the output exists beforehand, the keys typed,
    // the text after the heading and the exit status. Layer errors come without a question. The
    // overwrite question precedes the confirmation, so "y\x1b" answers one with each key, and the
    // files are opened only after both.
    const std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd", "3"}, false, "", kUsage, 1},
        {"from 0", {"in.brd", "out.brd", "0", "1"}, false, "", from_range + "\n", 1},
        {"from 17", {"in.brd", "out.brd", "17", "1"}, false, "", from_range + "\n", 1},
        {"from no digits", {"in.brd", "out.brd", "x3", "1"}, false, "", from_range + "\n", 1},
        {"to -3", {"in.brd", "out.brd", "3", "-3"}, false, "", to_range + "\n", 1},
        {"to 17", {"in.brd", "out.brd", "3", "17"}, false, "", to_range + "\n", 1},
        {"overwrite: n", {"in.brd", "out.brd", "3", "1"}, true, "n", question + "Cancelled.\n", 0},
        {"overwrite y, confirm Esc", {"in.brd", "out.brd", "3", "1", "GND"}, true, "y\x1b",
         question + "YES...\n" + confirm_line(3, 1, "GND     ") + "Cancelled.\n", 0},
        {"confirm n", {"in.brd", "out.brd", "3", "1"}, false, "n", confirm_line(3, 1) + "Cancelled.\n", 0},
        {"missing input", {"none.brd", "out.brd", "3", "1"}, false, "y",
         confirm_line(3, 1) + "YES...\nERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output folder missing", {"in.brd", "nodir/out.brd", "3", "1"}, false, "y",
         confirm_line(3, 1) + "YES...\nERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
    };
    check_frame_paths({"WILSOF", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Wilsof, BadBoardsReportTheirCode) {
    const Board good = zone_board();
    const std::string scan = "\nScanning for pads in target net...\n";
    for (const BadBoard& bad : bad_boards(good)) {
        // What was printed before the fault depends on how far reading got. A fault in a later
        // module comes after the first GND pad was reported, hence "0036 " without a pad count.
        // The last branch expects the finished scan and all three stars before the message.
        const std::string before = bad.stop == Stop::kHeader        ? ""
                                   : bad.stop == Stop::kFirstModule ? scan
                                   : bad.stop == Stop::kLaterModule ? scan + "0036 "
                                   : bad.stop == Stop::kTexts       ? scanned("0036 007E ", 2)
                                                                    : scanned("0036 007E ", 2) + kScanTracks + "***";
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r = box.run("WILSOF", {"in.brd", "out.brd", "3", "1", "GND"}, "y");
        // WILSOF gives a module without its mark code 1.
        const int code = bad.code == 2 ? 1 : bad.code;
        EXPECT_EQ(r.output, ran(confirm_line(3, 1, "GND     "), before + bad.message, code)) << bad.what;
        // The exit status is 1 whichever code the text reports.
        EXPECT_EQ(r.status, 1) << bad.what;
        // The run fails: no board is written.
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
    }
}

TEST(Wilsof, RandomBoards) {
    // Without a net: every zone point of the layer, and nothing else, changes.
    for (unsigned seed = 100; seed < 130; ++seed) {
        const Board b = random_board(seed);
        // Both layers stay within 1..16, and the 30 seeds reach every layer on either side. Seed
        // 101 converts layer 6 to layer 10; a seed divisible by four, such as 100, gives the same
        // layer twice, here 5.
        const int from = 1 + static_cast<int>(seed % 16), to = 1 + static_cast<int>((seed * 5) % 16);
        Board expected = b;
        std::size_t stars = 0;
        for (Track& t : expected.tracks) {
            // Skips plain points and other layers. The stored layer counts from 0, so layer 6 is
            // compared as 5.
            if ((t.ltc & 0x08) == 0 || (t.ltc >> 4) != from - 1) continue;
            t.ltc = static_cast<std::uint8_t>(((to - 1) << 4) | (t.ltc & 0x07));
            t.net = 0;
            ++stars;
        }
        Sandbox box;
        box.write("in.brd", b.bytes());
        RunResult r = box.run("WILSOF", {"in.brd", "out.brd", std::to_string(from), std::to_string(to)}, "y");
        EXPECT_EQ(r.output, ran(confirm_line(from, to), kScanTracks + std::string(stars, '*'), 0)) << seed;
        EXPECT_EQ(box.read("out.brd"), expected.bytes()) << seed;
    }
}

}  // namespace
