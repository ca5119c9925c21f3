// WOMBIL end to end: pads of one drill size get a new drill size, optionally
// only in modules of one type.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "tests/support/pad_rule.h"

using namespace fixture;

namespace {

// Describes WOMBIL as a PadRule, a test for the pads to change, the change itself and the line
// that announces it, and hands that rule to the shared pad checks. Those checks get mixed_board(),
// whose pads are chosen so that each filter gives a known count, or random boards. The remaining
// tests cover refused sizes, the questions and file errors, and damaged boards.
const std::string kHead = banner("OrCAD/PCB Drill Size Change Utility 1.10\n");
const std::string kUsage =
    "Usage: WOMBIL <InFile> <OutFile> <OldSize> <NewSize> {Module}\n"
    " <InFile>   The OrCADPCB board file to be adjusted\n"
    " <OutFile>  The adjusted OrCADPCB board file\n"
    " <OldSize>  (mils) All holes CURRENTLY at this size will be adjusted\n"
    " <NewSize>  (mils) This will be the new size of the adjusted holes\n"
    " {Module}   Optional parameter: specifies that only occurrences\n"
    "            of holes in this MODULE TYPE will be adjusted\n";
const std::string kOldRange = "Old Size must be in range 1..255";
const std::string kNewRange = "New Size must be in range 1..255";
std::string description(int old_drill, int new_drill, const std::optional<std::string>& filter) {
    char sizes[64];
    // Sizes are in mils and shown as thousandths, so 35 prints as 0.035. Three digits are enough
    // for the allowed 1..255.
    std::snprintf(sizes, sizeof sizes, "Changing ALL holes 0.%03d to 0.%03d", old_drill, new_drill);
    return sizes + (filter ? " on modules [" + *filter + "] only" : std::string()) + "\n";
}

// A pad of the old drill size gets the new one.
const PadRule kWombil{"WOMBIL", kHead, " holes changed.",
                      [](const Pad& p, int old_drill) { return p.drill == old_drill; },
                      [](Pad& p, int new_drill) { p.drill = static_cast<std::uint8_t>(new_drill); }, description};

Board mixed_board() {
    Board b;
    Module dip;
    dip.filename = "DIP14";
    dip.outlines = 2;
    dip.names = {{"U1"}, {"7400"}};
    dip.pads = {{"1", "GND", 1, 60, 60, 35, 0, 0, 0x11},
                {"2", "", 2, 35, 35, 40, 100, 0, 0x22},  // sizes 35, drill 40
                {"3", "", 3, 60, 90, 35, 200, 0, 0x33}};
    // A full copy that differs only in the case of its name. Each of the two modules has two holes
    // of 35 and one of 40, so a filter that ignored case would count 4 instead of 2.
    Module lower = dip;
    lower.filename = "dip14";
    Module smd;
    smd.filename = "SO8";
    smd.pads = {{"1", "VCC", 4, 20, 60, 0}, {"2", "", 4, 20, 60, 0}};  // no hole
    b.modules = {dip, lower, smd};
    b.texts = {{"TOP", 0x00}};
    b.edges = {{0, 0, 0, 0x5A}};
    b.tracks = {{0x00, 12, 0, 0, b.net_id(0, 0)}, {0x01, 12, 50, 0, b.net_id(0, 0)}};
    return b;
}

TEST(Wombil, ChangesMatchingHolesAndCountsThem) {
    // A row ends with the old size, the new size, the filter as shown and the number of holes
    // changed. In the last row the numbers are read up to the first character that does not fit: "
    // 35.5" gives 35 and "+9x" gives 9.
    check_pad_rule_cases(kWombil, mixed_board(), {
        {{"35", "28"}, "", 35, 28, {}, 4},
        {{"35", "28", "DIP14"}, "", 35, 28, "DIP14   ", 2},
        {{"35", "28", "dip14"}, "", 35, 28, "dip14   ", 2},
        {{"35", "28", "DIP14 X"}, "", 35, 28, "DIP14   ", 2},      // cut at the first blank
        {{"35", "28", "DIP14ABCD"}, "", 35, 28, "DIP14ABC", 0},    // at most 8 characters
        {{"35", "28", "NOSUCH"}, "", 35, 28, "NOSUCH  ", 0},       // copied unchanged
        {{"35", "28", "DIP14", "extra"}, "", 35, 28, {}, 4},       // six arguments: no filter
        {{"40", "40"}, "", 40, 40, {}, 2},                         // counted though unchanged
        {{"1", "255"}, "", 1, 255, {}, 0},
        {{" 35.5", "+9x"}, "", 35, 9, {}, 4},
    });
}

TEST(Wombil, RandomBoardsMatchTheRule) {
    check_random_pad_rules(
        kWombil, 101,
        [](unsigned seed, const PickedPad& picked) {
            // A pad without a hole has drill 0, which the program refuses as a size, so the seed
            // supplies one from 1..60 instead. The new size below stays in 1..255: seed 101 gives
            // 3131 % 255 + 1 = 72.
            return picked.pad && picked.pad->drill ? picked.pad->drill : 1 + static_cast<int>(seed % 60);
        },
        [](unsigned seed) { return 1 + static_cast<int>(seed * 31 % 255); });
}

TEST(Wombil, SizeOutOfRangeIsRefusedBeforeAnyFileIsOpened) {
    // 65571 is 65536 + 35 and would become 35 if cut to 16 bits. When both sizes are bad, only the
    // old one is reported.
    check_refused_sizes(kWombil, mixed_board(), {
        {"0", "28", kOldRange},  // no value means every hole
        {"256", "28", kOldRange}, {"-35", "28", kOldRange},
        {"65571", "28", kOldRange},  // not taken as 35
        {"abc", "28", kOldRange},    {"", "28", kOldRange},
        {"35", "0", kNewRange},      {"35", "256", kNewRange},
        {"35", "big", kNewRange},    {"0", "0", kOldRange},
    });
}

TEST(Wombil, FramePaths) {
    const Bytes board = mixed_board().bytes();
    const std::string question = overwrite_question("out.brd");
    const std::string confirm = description(35, 28, {}) + kProceed;
    // Enter refuses the overwrite, whose default is N, but would accept the confirmation, so that
    // row uses Esc.
    std::vector<FramePath> cases = {
        {"overwrite refused", {"in.brd", "out.brd", "35", "28"}, true, "\r", question + "Cancelled.\n", 0},
        {"confirmation refused", {"in.brd", "out.brd", "35", "28"}, false, "\x1b", confirm + "Cancelled.\n", 0},
    };
    // The 4 is the number of 35 mil holes in mixed_board() and must follow any change to its pads.
    for (FramePath& c : pad_rule_frame_paths(kWombil, kUsage, 35, 28, 4)) cases.push_back(c);
    check_frame_paths({"WOMBIL", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Wombil, BadBoardsReportTheirCodeAndWriteNoBoard) { check_pad_rule_bad_boards(kWombil, mixed_board(), 35, 28); }

}  // namespace
