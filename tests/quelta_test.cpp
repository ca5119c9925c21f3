// QUELTA end to end: pads of one x size (or all pads) get a new size in x
// and y, optionally only in modules of one type.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "tests/support/pad_rule.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Pad Size Change Utility 1.10\n");
const std::string kUsage =
    "Usage: QUELTA <InFile> <OutFile> <OldSize> <NewSize> {Module}\n"
    " <InFile>   The OrCADPCB board file to be adjusted\n"
    " <OutFile>  The adjusted OrCADPCB board file\n"
    " <OldSize>  (mils) All pads CURRENTLY at this size will be adjusted\n"
    " <NewSize>  (mils) This will be the new size of the adjusted pads\n"
    " {Module}   Optional parameter: specifies that only occurrences\n"
    "            of pads in this MODULE TYPE will be adjusted\n";
const std::string kOldRange = "Old Diameter must be 0 (ALL) or in range 1..4096";
const std::string kNewRange = "New Diameter must be in range 1..4096";
std::string description(int old_size, int new_size, const std::optional<std::string>& filter) {
    char sizes[64];
    if (old_size)
        std::snprintf(sizes, sizeof sizes, "from 0.%03d to 0.%03d", old_size, new_size);
    else
        std::snprintf(sizes, sizeof sizes, "to 0.%03d", new_size);
    return "Changing ALL ROUND or SQUARE pads " + std::string(sizes) +
           (filter ? " on modules [" + *filter + "] only" : "") + "\n";
}

// A pad of the old x size (every pad for size 0) gets the new size in x and y.
const PadRule kQuelta{"QUELTA", kHead, " pads changed.",
                      [](const Pad& p, int old_size) { return old_size == 0 || p.size_x == old_size; },
                      [](Pad& p, int new_size) { p.size_x = p.size_y = static_cast<std::uint16_t>(new_size); },
                      description};

// Modules of types that differ only in case, in length, or in a trailing
// blank; pads round, square and oblong.
Board mixed_board() {
    Board b;
    Module dip;
    dip.filename = "DIP14";
    dip.outlines = 3;
    dip.names = {{"U1"}, {"7400"}};
    dip.pads = {{"1", "GND", 1, 62, 62, 35, 0, 0, 0x11},
                {"2", "", 2, 62, 90, 35, 100, 0, 0x22},  // oblong: x matches
                {"3", "", 3, 90, 62, 35, 200, 0, 0x33},  // only y matches
                {"4", "", 1, 75, 75, 35, 300, 0, 0x44}};
    Module lower = dip;
    lower.filename = "dip14";
    Module longer = dip;
    longer.filename = "DIP14X";
    Module resistor;
    resistor.filename = "R0805";
    resistor.pads = {{"1", "VCC", 4, 62, 62, 0}, {"2", "", 4, 62, 62, 0}};
    Module bare;  // no names, no pads
    bare.filename = "DIP14";
    b.modules = {dip, lower, longer, resistor, bare};
    b.texts = {{"TOP", 0x00}, {"", 0x13}};
    b.edges = {{0, 0, 0, 0x5A}, {1, 1000, 0, 0xA5}};
    b.tracks = {{0x00, 12, 0, 0, b.net_id(0, 0)}, {0x01, 12, 50, 0, b.net_id(0, 0)}};
    return b;
}

TEST(Quelta, ChangesMatchingPadsAndCountsThem) {
    check_pad_rule_cases(kQuelta, mixed_board(), {
        {{"62", "75"}, "Changing ALL ROUND or SQUARE pads from 0.062 to 0.075\n", 62, 75, {}, 8},
        {{"62", "75", "DIP14"}, "Changing ALL ROUND or SQUARE pads from 0.062 to 0.075 on modules [DIP14   ] only\n", 62,
         75, "DIP14   ", 2},
        {{"0", "5"}, "Changing ALL ROUND or SQUARE pads to 0.005\n", 0, 5, {}, 14},
        {{"0", "1500", "DIP14"}, "Changing ALL ROUND or SQUARE pads to 0.1500 on modules [DIP14   ] only\n", 0, 1500,
         "DIP14   ", 4},
        {{"75", "75"}, "Changing ALL ROUND or SQUARE pads from 0.075 to 0.075\n", 75, 75, {}, 3},
        {{"4096", "4096"}, "Changing ALL ROUND or SQUARE pads from 0.4096 to 0.4096\n", 4096, 4096, {}, 0},
        {{"62", "100", "dip14"}, "Changing ALL ROUND or SQUARE pads from 0.062 to 0.100 on modules [dip14   ] only\n", 62,
         100, "dip14   ", 2},
        {{"62", "100", "DIP14XYZ1"}, "Changing ALL ROUND or SQUARE pads from 0.062 to 0.100 on modules [DIP14XYZ] only\n",
         62, 100, "DIP14XYZ", 0},
        {{"62", "100", "DIP14X junk"},
         "Changing ALL ROUND or SQUARE pads from 0.062 to 0.100 on modules [DIP14X  ] only\n", 62, 100, "DIP14X  ", 2},
        {{"62", "100", "NOSUCH"}, "Changing ALL ROUND or SQUARE pads from 0.062 to 0.100 on modules [NOSUCH  ] only\n", 62,
         100, "NOSUCH  ", 0},
        // Six arguments or more: no filter, the rest is ignored.
        {{"62", "100", "DIP14", "extra"}, "Changing ALL ROUND or SQUARE pads from 0.062 to 0.100\n", 62, 100, {}, 8},
        // Leading blanks and a sign are read, trailing characters ignored.
        {{" +62mil", "075.5"}, "Changing ALL ROUND or SQUARE pads from 0.062 to 0.075\n", 62, 75, {}, 8},
    });
}

TEST(Quelta, OnlyTheSizesOfTheMatchingPadsChange) {
    // The oblong pad becomes square, its shape byte and every other byte stay.
    Board b = mixed_board();
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult r = box.run("QUELTA", {"in.brd", "out.brd", "62", "75", "DIP14"}, "y");
    ASSERT_EQ(r.status, 0);
    Board expected = b;
    expected.modules[0].pads[0].size_x = expected.modules[0].pads[0].size_y = 75;
    expected.modules[0].pads[1].size_x = expected.modules[0].pads[1].size_y = 75;
    EXPECT_EQ(box.read("out.brd"), expected.bytes());
}

TEST(Quelta, RandomBoardsMatchTheRule) {
    // 0 (every pad) on every third seed, else the x size of a pad of the board.
    check_random_pad_rules(
        kQuelta, 1,
        [](unsigned seed, const PickedPad& picked) { return seed % 3 == 0 || !picked.pad ? 0 : picked.pad->size_x; },
        [](unsigned seed) { return 1 + static_cast<int>(seed * 37 % 4096); });
}

TEST(Quelta, SizeOutOfRangeIsRefusedBeforeAnyFileIsOpened) {
    check_refused_sizes(kQuelta, mixed_board(), {
        {"-1", "50", kOldRange},  {"4097", "50", kOldRange}, {"65536", "50", kOldRange},
        {"65537", "50", kOldRange},  // not taken as 1
        {"abc", "50", kOldRange},    // no digits: not 0, so not every pad
        {"", "50", kOldRange},       {"-", "50", kOldRange}, {"62", "0", kNewRange},
        {"62", "4097", kNewRange},   {"62", "x1", kNewRange}, {"62", "-75", kNewRange},
        {"abc", "x", kOldRange},  // the old size is checked first
    });
}

TEST(Quelta, FramePaths) {
    const Bytes board = mixed_board().bytes();
    const std::string question = overwrite_question("out.brd");
    const std::string confirm = "Changing ALL ROUND or SQUARE pads from 0.062 to 0.075\n" + kProceed;
    std::vector<FramePath> cases = {
        {"overwrite refused", {"in.brd", "out.brd", "62", "75"}, true, "n", question + "Cancelled.\n", 0},
        {"overwrite asked before the range check", {"in.brd", "out.brd", "0", "0"}, true, "y",
         question + "YES...\n" + kNewRange + "\n", 1},
        {"confirmation refused", {"in.brd", "out.brd", "62", "75"}, false, "N", confirm + "Cancelled.\n", 0},
    };
    for (FramePath& c : pad_rule_frame_paths(kQuelta, kUsage, 62, 75, 8)) cases.push_back(c);
    check_frame_paths({"QUELTA", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Quelta, BadBoardsReportTheirCodeAndWriteNoBoard) { check_pad_rule_bad_boards(kQuelta, mixed_board(), 62, 75); }

TEST(Quelta, BoardWithoutModulesCountsNone) {
    Board b;
    b.tracks = {{0x10, 8, 1, 2, 0}};
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult r = box.run("QUELTA", {"in.brd", "out.brd", "0", "60"}, "y");
    EXPECT_EQ(r.output, ran(kQuelta, "Changing ALL ROUND or SQUARE pads to 0.060\n", 0));
    EXPECT_EQ(box.read("out.brd"), b.bytes());
}

}  // namespace
