// DRAMEK end to end: the track points of one layer leave the track section
// and come back at its end as one zone, split into units, on the zone's net.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

// Runs DRAMEK on built boards and compares the screen text and the written board with what the
// rules predict. The strings and helpers at the top put the expected text together in the order a
// run prints it: banner, confirmation, pad scan, extraction, units, Done. An expected board is a
// copy of the input Board with only its tracks replaced, so modules, texts and edges must come
// back unchanged. Small cases spell out the resulting track list by hand; the random boards take
// it from zoned(), which restates the rules in code.
const std::string kHead = banner("OrCAD/PCB Track to Zone Conversion Utility 1.10\n");
// Shown with status 1 when fewer than four arguments are given. The net is a fifth, optional one,
// and arguments after it are ignored rather than answered with this text.
const std::string kUsage =
    "Usage: DRAMEK <InFile> <OutFile> <FrLayer> <ToLayer> <ToNet> \n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n"
    " <FrLayer>  The current layer of the tracks to be converted\n"
    " <ToLayer>  The desired layer for the converted zone\n"
    " {ToNet}    Optional NETNAME for the converted zone (default=NULL)\n";
// Printed only when the run has a net to look for. Either the pad count follows on the same line
// or, when no pad matches, an error on the next.
const std::string kScan = "\nScanning for pads in target net... ";
// The blank at the end belongs to the text. found() adds one more, so two blanks stand before the
// number, while the message for no eligible tracks starts on a new line right after it.
const std::string kExtracting = "Extracting tracks for zone... ";
const std::string kAdding = "\n\nAdding zone to end of file... ";

// The caller passes net8 already padded to eight characters, such as "GND     "; "**NULL**" fills
// the eight by itself. Nothing is padded or cut here.
std::string confirm_line(int from, int to, const std::string& net8) {
    return "Changing ALL tracks on layer [" + std::to_string(from) + "] to ZONE on layer [" + std::to_string(to) +
           "], Net [" + net8 + "]\nProceed? [Y]/N  ";
}

// What a confirmed run prints, from the confirmation line to the end.
std::string ran(int from, int to, const std::string& net8, const std::string& printed) {
    // `printed` may end in a newline, as added() does, which leaves an empty line before "Done.",
    // or without one, as the error texts do. It does not fit a run that is first asked about
    // overwriting, since that question stands between the banner and the confirmation.
    return kHead + confirm_line(from, to, net8) + "YES...\nWorking...\n" + printed + "\nDone.\n";
}

// p2 goes directly behind the full stop, so a caller passes it with its own leading blank: "
// [p2]".
std::string found(int points, const std::string& p2 = "") {
    return kExtracting + " " + std::to_string(points) + " track points found." + p2;
}

// The units are the records gained by splitting, not the size of the zone: three plain points in
// one chain become four records and print 1.
std::string added(unsigned units) { return kAdding + std::to_string(units) + " units added.\n"; }

// Lists bare names, hidden ones included, so a comparison with the expected set also catches a
// leftover scratch file whatever it is called.
std::set<std::string> folder(const Sandbox& box) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(box.path(""))) names.insert(e.path().filename());
    return names;
}

// GND on two pads (module 0 pad 0, module 1 pad 1), VCC and ONE on one pad each.
Board net_board() {
    // GNDA and gnd are near misses: a search by prefix, or one that ignores letter case, would
    // count more than the two GND pads. GND needs both pads because the " [p2]" choice depends on
    // a second one. The board starts without tracks; each test adds its own.
    Board b;
    Module a;
    a.outlines = 1;
    a.names = {{"U1"}, {"7400"}};
    a.pads = {{"1", "GND"}, {"2", "VCC"}, {"3", "GNDA"}};
    a.fill = 0x5A;
    Module c;
    c.pads = {{"1", "gnd"}, {"2", "GND"}, {"3", "ONE"}};
    b.modules = {a, c};
    b.texts = {{"ZONE", 0x10}};
    b.edges = {{0, 0, 0}, {1, 900, 0}};
    b.fill = 0xC3;
    return b;
}

// A track refers to its net through the id of one of the net's pads, so GND has two valid ids. A
// zone on GND takes this first one unless the rule for " [p2]" moves it to gnd2.
std::uint16_t gnd1(const Board& b) { return b.net_id(0, 0); }
std::uint16_t gnd2(const Board& b) { return b.net_id(1, 1); }
std::uint16_t vcc(const Board& b) { return b.net_id(0, 1); }
std::uint16_t one(const Board& b) { return b.net_id(1, 2); }

TEST(Dramek, MovesTheLayersPointsToTheEndAsOneZoneOnTheNet) {
    Sandbox box;
    Board b = net_board();
    // The ids are taken before the tracks are set, because the track records below are written in
    // terms of them.
    const std::uint16_t g = gnd1(b), v = vcc(b);
    // Layer 1 points of every kind, with records of other layers between them.
    b.tracks = {{0x00, 12, 0, 0, g},    {0x01, 12, 10, 0, g}, {0x10, 12, 5, 5, v},  {0x01, 12, 20, 0, g},
                {0x11, 12, 6, 6, v},    {0x0B, 10, 30, 30, 0}, {0x26, 14, 7, 7, 0}};
    box.write("in.brd", b.bytes());
    RunResult r = box.run("DRAMEK", {"in.brd", "out.brd", "1", "2", "GND"}, "y");
    // Four records have a zero upper half in their first byte, which is layer 1: 0x00, 0x01, 0x01
    // and 0x0B. One split among them makes one unit, so seven records become eight.
    EXPECT_EQ(r.output, ran(1, 2, "GND     ", kScan + "2 pads found.\n\n" + found(4) + added(1)));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");

    // Layer 2 has the code 0x10 and a zone point has bit 3 set, so 0x00 turns into 0x18, 0x01 into
    // 0x19 and 0x0B into 0x1B. The last point had no net and gets GND like the rest.
    Board expected = b;
    // The third point continues the second (a copied record between them does
    // not matter): its segment becomes a unit of its own. The fourth has bit 1
    // set and is never split.
    expected.tracks = {{0x10, 12, 5, 5, v},  {0x11, 12, 6, 6, v},  {0x26, 14, 7, 7, 0}, {0x18, 12, 0, 0, g},
                       {0x19, 12, 10, 0, g}, {0x18, 12, 20, 0, g}, {0x19, 12, 10, 0, g}, {0x1B, 10, 30, 30, g}};
    EXPECT_EQ(box.read("out.brd"), expected.bytes());
    // The source board is only read, even though the run succeeds and writes another one.
    EXPECT_EQ(box.read("in.brd"), b.bytes());
    // The scratch file has no name: the folder holds only the two boards.
    EXPECT_EQ(folder(box), (std::set<std::string>{"in.brd", "out.brd"}));
}

TEST(Dramek, EveryFurtherSegmentOfAChainBecomesAUnit) {
    // One record of the expected zone. An index can occur twice, since a split writes the point
    // before it again.
    struct Point {
        int from;        // index of the input point
        std::uint8_t ltc;  // as written
    };
    // `zone` must hold `units` more records than `ltcs`; the size check in the loop below holds
    // each row to that.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> ltcs;  // layer 3 points
        std::vector<Point> zone;         // on layer 5
        unsigned units;
    };
    // Layer 3 points start with 2 and layer 5 zone points with 4, plus bit 3: 0x20 becomes 0x48
    // and 0x21 becomes 0x49. A point is split only if it and the point before it both end in 9
    // after that change. With 0x25 as P2, P2 ends in D, so P3 stays 0x49 unsplit; P4 then follows
    // a plain 9 and is written as 0x48, with P3 repeated behind it as 0x49.
    const Case cases[] = {
        {"1 point", {0x20}, {{0, 0x48}}, 0},
        {"2 points", {0x20, 0x21}, {{0, 0x48}, {1, 0x49}}, 0},
        {"3 points", {0x20, 0x21, 0x21}, {{0, 0x48}, {1, 0x49}, {2, 0x48}, {1, 0x49}}, 1},
        {"4 points: P1 P2, P3 P2, P4 P3",
         {0x20, 0x21, 0x21, 0x21},
         {{0, 0x48}, {1, 0x49}, {2, 0x48}, {1, 0x49}, {3, 0x48}, {2, 0x49}},
         2},
        {"5 points",
         {0x20, 0x21, 0x21, 0x21, 0x21},
         {{0, 0x48}, {1, 0x49}, {2, 0x48}, {1, 0x49}, {3, 0x48}, {2, 0x49}, {4, 0x48}, {3, 0x49}},
         3},
        {"4 points, bit 1 set", {0x22, 0x23, 0x23, 0x23}, {{0, 0x4A}, {1, 0x4B}, {2, 0x4B}, {3, 0x4B}}, 0},
        {"4 points, bit 2 set", {0x24, 0x25, 0x25, 0x25}, {{0, 0x4C}, {1, 0x4D}, {2, 0x4D}, {3, 0x4D}}, 0},
        {"5 points, bits 1 and 2 set",
         {0x26, 0x27, 0x27, 0x27, 0x27},
         {{0, 0x4E}, {1, 0x4F}, {2, 0x4F}, {3, 0x4F}, {4, 0x4F}},
         0},
        {"bit 2 on P2 only", {0x20, 0x25, 0x21, 0x21}, {{0, 0x48}, {1, 0x4D}, {2, 0x49}, {3, 0x48}, {2, 0x49}}, 1},
        {"bit 1 on P4 only", {0x20, 0x21, 0x21, 0x23}, {{0, 0x48}, {1, 0x49}, {2, 0x48}, {1, 0x49}, {3, 0x4B}}, 1},
        {"zone points already", {0x28, 0x29, 0x29}, {{0, 0x48}, {1, 0x49}, {2, 0x48}, {1, 0x49}}, 1},
        {"two chains of 2", {0x20, 0x21, 0x20, 0x21}, {{0, 0x48}, {1, 0x49}, {2, 0x48}, {3, 0x49}}, 0},
        {"a chain without its start", {0x21, 0x21}, {{0, 0x49}, {1, 0x48}, {0, 0x49}}, 1},
    };
    for (const Case& c : cases) {
        Sandbox box;
        Board b = net_board();
        // A record of layer 1 with a net and negative coordinates. It must stay first and keep its
        // net, although the run, given no net argument, clears the net of the points it moves.
        const Track copied{0x00, 20, -5, -5, vcc(b)};
        b.tracks = {copied};
        // Each point gets a width and a position of its own, so repeating the wrong point, or the
        // right position with the wrong width, changes the bytes.
        for (std::size_t i = 0; i < c.ltcs.size(); ++i)
            b.tracks.push_back({c.ltcs[i], static_cast<std::uint8_t>(10 + i), static_cast<std::int16_t>(100 * i),
                                static_cast<std::int16_t>(-7 * static_cast<int>(i)), gnd1(b)});
        box.write("in.brd", b.bytes());
        RunResult r = box.run("DRAMEK", {"in.brd", "out.brd", "3", "5"}, "y");
        EXPECT_EQ(r.output, ran(3, 5, "**NULL**", found(static_cast<int>(c.ltcs.size())) + added(c.units))) << c.what;
        Board expected = b;
        expected.tracks = {copied};
        for (const Point& p : c.zone) {
            // The record `copied` occupies index 0 of the input, so point p.from is found one
            // place further on.
            Track t = b.tracks[static_cast<std::size_t>(p.from) + 1];
            t.ltc = p.ltc;
            t.net = 0;
            expected.tracks.push_back(t);
        }
        // The header's track count grows by the units (the builder counts the records).
        EXPECT_EQ(expected.tracks.size(), b.tracks.size() + c.units) << c.what;
        EXPECT_EQ(box.read("out.brd"), expected.bytes()) << c.what;
    }
}

// The zone moves to the second pad only if the last copied record lies on the target layer, is a
// zone point with bits 1 and 2 clear, and carries the first pad's id, and the net has a second pad
// to move to.
TEST(Dramek, ZoneTakesTheSecondPadWhenItWouldJoinAZoneOfItsNet) {
    struct Case {
        const char* what;
        std::string net;               // "" for none
        Track last;                    // the last record that stays in the track section
        bool second;                   // " [p2]" and the second GND pad
    };
    const Board b = net_board();
    const std::uint16_t g1 = gnd1(b), g2 = gnd2(b);
    // The target is layer 2, code 0x10. Of the lower half only bits 1 to 3 are compared and must
    // give 8: 0x18 and 0x19 both do, as bit 0 does not count. 0x1A gives A, 0x1C gives C and 0x10
    // gives 0, so they fail, and 0x28 fails on its layer.
    const Case cases[] = {
        {"zone start on the first pad", "GND", {0x18, 10, 1, 1, g1}, true},
        {"zone continuation on the first pad", "GND", {0x19, 10, 1, 1, g1}, true},
        {"bit 1 set", "GND", {0x1A, 10, 1, 1, g1}, false},
        {"bit 2 set", "GND", {0x1C, 10, 1, 1, g1}, false},
        {"a track point", "GND", {0x10, 10, 1, 1, g1}, false},
        {"a zone of another layer", "GND", {0x28, 10, 1, 1, g1}, false},
        {"a zone on the second pad", "GND", {0x18, 10, 1, 1, g2}, false},
        {"no net", "", {0x18, 10, 1, 1, 0}, false},
        {"no net, given as /0", "/0", {0x18, 10, 1, 1, 0}, false},
    };
    for (const Case& c : cases) {
        Sandbox box;
        Board in = b;
        // The zone's points come first: the rule looks at the last record
        // copied, wherever it stands.
        in.tracks = {{0x00, 12, 0, 0, 0}, {0x01, 12, 50, 0, 0}, c.last};
        box.write("in.brd", in.bytes());
        std::vector<std::string> args = {"in.brd", "out.brd", "1", "2"};
        // An empty name leaves the argument out altogether, whereas "/0" is really passed; both
        // must lead to the same run without a net.
        if (!c.net.empty()) args.push_back(c.net);
        RunResult r = box.run("DRAMEK", args, "y");
        const bool named = c.net == "GND";
        const std::string printed = (named ? kScan + "2 pads found.\n\n" : "") + found(2, c.second ? " [p2]" : "") + added(0);
        EXPECT_EQ(r.output, ran(1, 2, named ? "GND     " : "**NULL**", printed)) << c.what;
        // Three outcomes: id 0 without a net, the second pad when the rule applies, the first pad
        // otherwise. The copied record keeps its own id in each case.
        const std::uint16_t zone = !named ? 0 : c.second ? g2 : g1;
        Board expected = in;
        expected.tracks = {c.last, {0x18, 12, 0, 0, zone}, {0x19, 12, 50, 0, zone}};
        EXPECT_EQ(box.read("out.brd"), expected.bytes()) << c.what;
    }
}

// The last record meets every condition on layer, bits and id (0x38 is a plain zone start on layer
// 4), but ONE has no second pad. The zone therefore shares the id with its neighbour and " [p2]"
// is not printed.
TEST(Dramek, NetOfOnePadKeepsItsPadBesideAZoneOfThatPad) {
    Sandbox box;
    Board b = net_board();
    const std::uint16_t pad = one(b);
    b.tracks = {{0x20, 12, 0, 0, 0}, {0x21, 12, 50, 0, 0}, {0x38, 10, 1, 1, pad}};
    box.write("in.brd", b.bytes());
    RunResult r = box.run("DRAMEK", {"in.brd", "out.brd", "3", "4", "ONE"}, "y");
    EXPECT_EQ(r.output, ran(3, 4, "ONE     ", kScan + "1 pads found.\n\n" + found(2) + added(0)));
    Board expected = b;
    expected.tracks = {{0x38, 10, 1, 1, pad}, {0x38, 12, 0, 0, pad}, {0x39, 12, 50, 0, pad}};
    EXPECT_EQ(box.read("out.brd"), expected.bytes());
}

TEST(Dramek, OnlySourcePointsLeaveNothingCopiedToCompareWith) {
    // The last copied record stays all zero; even with the source layer as
    // target no " [p2]" is printed.
    Sandbox box;
    Board b = net_board();
    // With layer 1 as target the layer code is 0, which an all-zero last record matches; what
    // rules it out is that its zone bit is clear. The third point, which had no net, gets GND and
    // is split from the second.
    b.tracks = {{0x00, 12, 0, 0, gnd1(b)}, {0x01, 12, 50, 0, gnd1(b)}, {0x01, 12, 90, 9, 0}};
    box.write("in.brd", b.bytes());
    RunResult r = box.run("DRAMEK", {"in.brd", "out.brd", "1", "1", "GND"}, "y");
    EXPECT_EQ(r.output, ran(1, 1, "GND     ", kScan + "2 pads found.\n\n" + found(3) + added(1)));
    const std::uint16_t g = gnd1(b);
    Board expected = b;
    expected.tracks = {{0x08, 12, 0, 0, g}, {0x09, 12, 50, 0, g}, {0x08, 12, 90, 9, g}, {0x09, 12, 50, 0, g}};
    EXPECT_EQ(box.read("out.brd"), expected.bytes());
}

TEST(Dramek, NetArgument) {
    // `shown` also labels failures. `pads` has a meaning only where `scans` is true; the rows
    // without a scan carry 0 and still succeed.
    struct Case {
        std::vector<std::string> net_args;  // the fifth argument and any after it
        std::string shown;
        bool scans;
        int pads;  // pads found; 0 ends with code 3
    };
    const Case cases[] = {
        {{}, "**NULL**", false, 0},
        {{"/0"}, "**NULL**", false, 0},
        {{"/0 GND"}, "**NULL**", false, 0},       // cut at the blank: "/0" again
        {{"GND extra"}, "GND     ", true, 2},
        {{"GND", "more", "args"}, "GND     ", true, 2},  // further arguments are ignored
        {{"VCC"}, "VCC     ", true, 1},
        {{"gnd"}, "gnd     ", true, 1},            // letter case counts
        {{"GNDALONGER"}, "GNDALONG", true, 0},     // at most 8 characters
        {{"/0abc"}, "/0abc   ", true, 0},          // not the no-net mark: a net name
        {{"NOSUCH"}, "NOSUCH  ", true, 0},
    };
    for (const Case& c : cases) {
        Sandbox box;
        Board b = net_board();
        // Two points in one chain give no unit, and source and target are the same layer, so the
        // net argument is the only thing that varies between rows.
        b.tracks = {{0x00, 12, 0, 0, 0}, {0x01, 12, 50, 0, 0}};
        const Bytes in = b.bytes();
        box.write("in.brd", in);
        std::vector<std::string> args = {"in.brd", "out.brd", "1", "1"};
        args.insert(args.end(), c.net_args.begin(), c.net_args.end());
        // Enter accepts the confirmation, whose default is Y; the overwrite question has the
        // opposite default.
        RunResult r = box.run("DRAMEK", args, "\r");
        const std::string what = c.shown;
        EXPECT_EQ(r.status, c.scans && c.pads == 0 ? 1 : 0) << what;
        if (!c.scans) {
            EXPECT_EQ(r.output, ran(1, 1, c.shown, found(2) + added(0))) << what;
            continue;
        }
        if (c.pads == 0) {
            // The confirmation has already been answered when the scan finds nothing, so the error
            // appears inside the working part of the output and "Done." still follows it.
            EXPECT_EQ(r.output, ran(1, 1, c.shown,
                                    kScan + "\nERROR: No pads with netname [" + c.shown + "] were found.\nERROR CODE = 3"))
                << what;
            // The processing stops before the text section; the run fails and writes no board.
            EXPECT_FALSE(box.exists("out.brd")) << what;
            continue;
        }
        EXPECT_EQ(r.output, ran(1, 1, c.shown, kScan + std::to_string(c.pads) + " pads found.\n\n" + found(2) + added(0)))
            << what;
    }
}

TEST(Dramek, NoPointOnTheSourceLayerCopiesTheBoard) {
    Sandbox box;
    Board b = net_board();
    // Layer 2 and layer 3 records only, while the run asks for layer 1. The pads are still scanned
    // first, and the board is written out byte for byte without a line about units.
    b.tracks = {{0x10, 12, 0, 0, gnd1(b)}, {0x28, 12, 50, 0, 0}};
    box.write("in.brd", b.bytes());
    RunResult r = box.run("DRAMEK", {"in.brd", "out.brd", "1", "2", "GND"}, "y");
    EXPECT_EQ(r.output, ran(1, 2, "GND     ", kScan + "2 pads found.\n\n" + kExtracting + "\nNo eligible tracks were found."));
    EXPECT_EQ(box.read("out.brd"), b.bytes());
    EXPECT_EQ(folder(box), (std::set<std::string>{"in.brd", "out.brd"}));

    // An empty track section, too.
    Sandbox empty;
    Board e = net_board();
    empty.write("in.brd", e.bytes());
    // Layer 16 is the highest number allowed and is accepted for both arguments.
    r = empty.run("DRAMEK", {"in.brd", "out.brd", "16", "16"}, "y");
    EXPECT_EQ(r.output, ran(16, 16, "**NULL**", kExtracting + "\nNo eligible tracks were found."));
    EXPECT_EQ(empty.read("out.brd"), e.bytes());
}

TEST(Dramek, FramePaths) {
    Board b = net_board();
    b.tracks = {{0x00, 12, 0, 0, 0}};
    const Bytes board = b.bytes();
    const std::string from_range = "From Layer must be in range 1..16";
    const std::string to_range = "TO Layer must be in range 1..16";
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    // The rows follow the order of the checks: argument count, overwrite question, from layer, to
    // layer, confirmation, input file, output file. The flag after the arguments is true in just
    // the rows that ask about out.brd. Cancelling ends with status 0, an error with 1. 65537 must
    // be refused although it would be 1 if cut to 16 bits. On /dev/full the failure is reported at
    // the close, so the text for the units comes before it and "Done." after.
    const std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd", "1"}, false, "", kUsage, 1},
        {"none", {}, false, "", kUsage, 1},
        {"from 0", {"in.brd", "out.brd", "0", "2"}, false, "", from_range + "\n", 1},
        {"from 17", {"in.brd", "out.brd", "17", "2"}, false, "", from_range + "\n", 1},
        {"from -1", {"in.brd", "out.brd", "-1", "2"}, false, "", from_range + "\n", 1},
        {"from no digits", {"in.brd", "out.brd", "top", "2"}, false, "", from_range + "\n", 1},
        {"from 65537", {"in.brd", "out.brd", "65537", "2"}, false, "", from_range + "\n", 1},
        {"both bad: from first", {"in.brd", "out.brd", "0", "0"}, false, "", from_range + "\n", 1},
        {"to 0", {"in.brd", "out.brd", "1", "0"}, false, "", to_range + "\n", 1},
        {"to 17", {"in.brd", "out.brd", "1", "17"}, false, "", to_range + "\n", 1},
        {"asked before the layers are read", {"in.brd", "out.brd", "0", "2"}, true, "y",
         question + "YES...\n" + from_range + "\n", 1},
        {"overwrite: Enter", {"in.brd", "out.brd", "1", "2"}, true, "\r", question + "Cancelled.\n", 0},
        {"overwrite Y, confirm n", {"in.brd", "out.brd", "1", "2"}, true, "Yn",
         question + "YES...\n" + confirm_line(1, 2, "**NULL**") + "Cancelled.\n", 0},
        {"confirm Esc", {"in.brd", "out.brd", "1", "2"}, false, "\x1b",
         confirm_line(1, 2, "**NULL**") + "Cancelled.\n", 0},
        {"confirm N", {"in.brd", "out.brd", "1", "2", "GND"}, false, "N",
         confirm_line(1, 2, "GND     ") + "Cancelled.\n", 0},
        {"missing input", {"none.brd", "out.brd", "1", "2"}, false, "y",
         confirm_line(1, 2, "**NULL**") + "YES...\nERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output folder missing", {"in.brd", "nodir/out.brd", "1", "2"}, false, "y",
         confirm_line(1, 2, "**NULL**") + "YES...\nERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"write fails", {"in.brd", "/dev/full", "1", "2"}, false, "yy",
         overwrite_question("/dev/full") + "YES...\n" + confirm_line(1, 2, "**NULL**") + "YES...\nWorking...\n" +
             found(1) + added(0) + "Unable to close OUTFILE...\n\nDone.\n",
         1},
    };
    check_frame_paths({"DRAMEK", kHead, {{"in.brd", board}}, "out.brd"}, cases);

    // Digits followed by anything are read as the number.
    Sandbox box;
    box.write("in.brd", board);
    // A leading blank and a plus sign are accepted as well, so " +1st" is layer 1.
    RunResult r = box.run("DRAMEK", {"in.brd", "out.brd", " +1st", "2nd"}, "y");
    EXPECT_EQ(r.output, ran(1, 2, "**NULL**", found(1) + added(0)));
}

TEST(Dramek, BadBoardsEndWithTheirMessageAndCode) {
    Board b = net_board();
    const std::uint16_t g = gnd1(b);
    // One record to copy and two to move, with no third point in the chain, so a good board of
    // this shape would give no unit.
    b.tracks = {{0x10, 12, 0, 0, g}, {0x00, 12, 0, 0, g}, {0x01, 12, 9, 9, g}};
    const std::string scan = kScan + "2 pads found.\n\n";
    for (const BadBoard& bad : bad_boards(b)) {
        // What the screen already holds depends on how far the reading got: nothing after a bad
        // header, the open scan line for a bad module, the finished scan for bad texts, and the
        // extraction line as well for bad tracks. The texts are thus read before the tracks are
        // extracted.
        const std::string before = bad.stop == Stop::kHeader   ? ""
                                   : bad.stop == Stop::kTracks ? scan + kExtracting
                                   : bad.stop == Stop::kTexts  ? scan
                                                               : kScan;
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r = box.run("DRAMEK", {"in.brd", "out.brd", "1", "2", "GND"}, "y");
        EXPECT_EQ(r.output, ran(1, 2, "GND     ", before + bad.message + "\nERROR CODE = " + std::to_string(bad.code)))
            << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        // A failed run writes no board and leaves no scratch file.
        EXPECT_EQ(folder(box), (std::set<std::string>{"in.brd"})) << bad.what;
    }
}

TEST(Dramek, TrackCountMayNotPassTheFormatsLimit) {
    // A chain of four source points adds two units: 65533 records may grow to
    // 65535, 65534 may not.
    for (std::size_t total : {65533u, 65534u}) {
        Sandbox box;
        Board b = net_board();
        // The filler lies on layer 2 and the run converts layer 1, so it is copied as it stands
        // and serves only to bring the count close to the limit.
        b.tracks.assign(total - 4, Track{0x10, 8, 1, 2, 0});
        for (std::uint8_t ltc : {0x00, 0x01, 0x01, 0x01}) b.tracks.push_back({ltc, 12, 3, 4, 0});
        const Bytes in = b.bytes();
        box.write("in.brd", in);
        RunResult r = box.run("DRAMEK", {"in.brd", "out.brd", "1", "2"}, "y", 60);
        const Bytes out = box.read("out.brd");
        if (total == 65533) {
            EXPECT_EQ(r.output, ran(1, 2, "**NULL**", found(4) + added(2)));
            // Two more records make the file 16 bytes longer, 8 bytes each, and the word at offset
            // 36 holds the track count. Its largest value, 65535, must still be written correctly.
            ASSERT_EQ(out.size(), in.size() + 16);
            EXPECT_EQ(word(out, 36), 65535);
            EXPECT_EQ(r.status, 0);
        } else {
            // The points are counted and reported before the limit stops the run, so the error
            // takes the place of the line about units.
            EXPECT_EQ(r.output, ran(1, 2, "**NULL**",
                                    found(4) + "\nERROR: The board would hold more than 65535 track points.\nERROR CODE = 8"));
            // The run fails: no board is written.
            EXPECT_FALSE(box.exists("out.brd"));
            EXPECT_EQ(r.status, 1);
        }
    }
}

TEST(Dramek, WorksInAReadOnlyWorkingFolder) {
    Sandbox work, files;
    Board b = net_board();
    b.tracks = {{0x00, 12, 0, 0, 0}, {0x01, 12, 50, 0, 0}, {0x01, 12, 90, 0, 0}};
    files.write("in.brd", b.bytes());
    // Without write permission a scratch file in the working folder could not be created, so the
    // split below shows that the run does not need one there. For root the permission bits do not
    // bind; then the check that the folder is empty at the end carries the test.
    ASSERT_EQ(chmod(work.path("").c_str(), 0555), 0);
    RunResult r = work.run("DRAMEK", {files.path("in.brd"), files.path("out.brd"), "1", "2"}, "y");
    EXPECT_EQ(r.output, ran(1, 2, "**NULL**", found(3) + added(1)));
    EXPECT_EQ(r.status, 0);
    Board expected = b;
    expected.tracks = {{0x18, 12, 0, 0, 0}, {0x19, 12, 50, 0, 0}, {0x18, 12, 90, 0, 0}, {0x19, 12, 50, 0, 0}};
    EXPECT_EQ(files.read("out.brd"), expected.bytes());
    EXPECT_TRUE(folder(work).empty());
}

TEST(Dramek, ScratchFileThatCannotBeMadeEndsWithCode4) {
#if defined(__SANITIZE_ADDRESS__)
    // Skipping returns from the test here, so nothing below runs in such a build.
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own for its checks";
#endif
    // With five descriptors the run has its two boards open and no room for
    // the scratch file; with six, no room for the scratch file's own stream.
    // An existing output is kept as it was.
    const Bytes old_output = {'o', 'l', 'd'};
    for (bool old : {false, true}) {
        // Standard input, output and error take three descriptors and the two boards two more,
        // which makes five. A sixth lets the scratch file itself open but not the stream on it.
        for (int limit : {5, 6}) {
            const std::string what = std::to_string(limit) + (old ? ", old output" : "");
            Sandbox box;
            Board b = net_board();
            // A record to copy and one to move. The error stands right behind the extraction text,
            // so a run reaches the scratch file only once it extracts tracks.
            b.tracks = {{0x10, 12, 7, 7, 0}, {0x00, 12, 0, 0, 0}};
            box.write("in.brd", b.bytes());
            if (old) box.write("out.brd", old_output);
            box.max_open_files = limit;
            // One key for the overwrite question, if it is asked, and one for the confirmation.
            RunResult r = box.run("DRAMEK", {"in.brd", "out.brd", "1", "2"}, old ? "yy" : "y");
            EXPECT_EQ(r.status, 1) << what;
            const std::string asked = old ? "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: YES...\n" : "";
            EXPECT_EQ(r.output, kHead + asked + confirm_line(1, 2, "**NULL**") + "YES...\nWorking...\n" + kExtracting +
                                    "\nERROR: Cannot open TEMP file \n\nERROR CODE = 4\nDone.\n")
                << what;
            // The run fails: no scratch file is left, the old output (or none) stays.
            const std::set<std::string> left = old ? std::set<std::string>{"in.brd", "out.brd"} : std::set<std::string>{"in.brd"};
            EXPECT_EQ(folder(box), left) << what;
            if (old) {
                EXPECT_EQ(box.read("out.brd"), old_output) << what;
            }
        }
    }
}

// The zone a run from `from` to `to` on net `net` makes of a board, stated
// from the rules: other records stay in order, the layer's points follow as
// zone points, split into units, on the zone's pad.
Board zoned(Board b, int from, int to, const std::string& net, bool& second, std::size_t& pad_count) {
    // Pad ids in board order, module by module. The first is the zone's normal id and the second
    // its alternative; the total is handed back so that the caller can tell a net without pads.
    std::vector<std::uint16_t> pads;
    for (std::size_t m = 0; m < b.modules.size(); ++m)
        for (std::size_t p = 0; p < b.modules[m].pads.size(); ++p) {
            std::string name = b.modules[m].pads[p].net.substr(0, 8);
            if (!net.empty() && name == net) pads.push_back(b.net_id(m, p));
        }
    pad_count = pads.size();
    // The upper half of the byte holds the layer number less one: layer 1 is 0x00 and layer 16 is
    // 0xF0.
    const std::uint8_t from_code = static_cast<std::uint8_t>((from - 1) << 4);
    const std::uint8_t to_code = static_cast<std::uint8_t>((to - 1) << 4);
    std::vector<Track> kept, points;
    // Stays zero if no record is copied. A zero record has no zone bit, so it can never move the
    // zone to the second pad.
    Track last{0, 0, 0, 0, 0};
    for (Track t : b.tracks) {
        if ((t.ltc & 0xF0) != from_code) {
            kept.push_back(t);
            last = t;
            continue;
        }
        // Replaces the layer, sets the zone bit and keeps the lower bits: 0x21 for layer 5 becomes
        // 0x40 | 8 | 1 = 0x49.
        t.ltc = static_cast<std::uint8_t>(to_code | 8 | (t.ltc & 0x0F));
        points.push_back(t);
    }
    std::uint16_t zone = pads.empty() ? 0 : pads[0];
    // Decided once, after all records are sorted, because it depends on the last copied record
    // wherever the points stood. Without points there is no zone and hence no " [p2]".
    second = pads.size() >= 2 && !points.empty() && (last.ltc & 0xF0) == to_code && (last.ltc & 0x0E) == 8 &&
             last.net == zone;
    if (second) zone = pads[1];
    for (std::size_t i = 0; i < points.size(); ++i) {
        Track t = points[i];
        t.net = zone;
        // The neighbour is looked up in `points`, which stays unchanged in this loop, and not in
        // `kept`. P4 of a chain therefore still sees P3 as a continuation, though P3 was itself
        // written out as a start.
        if (i > 0 && (t.ltc & 0x0F) == 9 && (points[i - 1].ltc & 0x0F) == 9) {
            Track start = t;
            // Clears bits 0 to 2, so 0x49 becomes the start 0x48. The earlier point follows it
            // with its 0x49 as the end of the same segment.
            start.ltc = static_cast<std::uint8_t>(t.ltc & 0xF8);
            Track back = points[i - 1];
            // The entry in `points` still has its old net, as only the copy `t` was given the
            // zone's.
            back.net = zone;
            kept.push_back(start);
            kept.push_back(back);
        } else {
            kept.push_back(t);
        }
    }
    b.tracks = kept;
    return b;
}

TEST(Dramek, RandomBoards) {
    const char* const nets[] = {"GND", "VCC", "gnd", ""};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const Board b = random_board(seed);
        // Seed 1 converts layer 2 to layer 8. Each eighth seed gives two equal layers, such as 9
        // and 9 for seed 8, so converting in place is covered too.
        const int from = 1 + static_cast<int>(seed % 16), to = 1 + static_cast<int>((seed * 7) % 16);
        const std::string net = nets[seed % 4];
        bool second = false;
        std::size_t pads = 0;
        const Board expected = zoned(b, from, to, net, second, pads);
        Sandbox box;
        box.write("in.brd", b.bytes());
        std::vector<std::string> args = {"in.brd", "out.brd", std::to_string(from), std::to_string(to)};
        if (!net.empty()) args.push_back(net);
        RunResult r = box.run("DRAMEK", args, "y");
        // The board from zoned() does not apply here, since the run stops with an error instead of
        // writing one. The net "" is different: it stands for a run without a net argument and
        // must succeed.
        if (!net.empty() && pads == 0) {  // a net no pad carries
            EXPECT_NE(r.output.find("ERROR: No pads"), std::string::npos) << seed;
            EXPECT_EQ(r.status, 1) << seed;
            continue;
        }
        EXPECT_EQ(r.status, 0) << seed;
        EXPECT_EQ(r.output.find(" [p2]") != std::string::npos, second) << seed;
        EXPECT_EQ(box.read("out.brd"), expected.bytes()) << seed << "\n" << r.output;
    }
}

}  // namespace
