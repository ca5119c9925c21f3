// QUELTA end to end: pads of one x size (or all pads) get a new size in x
// and y, optionally only in modules of one type.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "tests/support/bad_boards.h"
#include "tests/support/module_edit.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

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
const std::string kProceed = "Proceed? [Y]/N  ";

// The expected board: which pads change, and how many.
Board resized(Board b, int old_size, int new_size, const std::optional<std::string>& filter, int* count = nullptr) {
    int changed = 0;
    for (Module& m : b.modules) {
        if (filter && field8(m.filename) != *filter) continue;
        for (Pad& p : m.pads) {
            if (old_size != 0 && p.size_x != old_size) continue;
            p.size_x = p.size_y = static_cast<std::uint16_t>(new_size);
            ++changed;
        }
    }
    if (count) *count = changed;
    return b;
}

std::string ran(const std::string& description, int count) {
    return kHead + description + kProceed + "YES...\nWorking...\n\n" + std::to_string(count) + " pads changed.\n\nDone.\n";
}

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
    struct Case {
        std::vector<std::string> args;
        std::string description;
        int old_size, new_size;
        std::optional<std::string> filter;
        int count;
    };
    const Case cases[] = {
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
    };
    const Board b = mixed_board();
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", b.bytes());
        std::vector<std::string> args = {"in.brd", "out.brd"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = box.run("QUELTA", args, "y");
        EXPECT_EQ(r.output, ran(c.description, c.count)) << c.description;
        EXPECT_EQ(r.status, 0) << c.description;
        EXPECT_EQ(box.read("out.brd"), resized(b, c.old_size, c.new_size, c.filter).bytes()) << c.description;
        EXPECT_EQ(box.read("in.brd"), b.bytes()) << c.description;
    }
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
    static const char* const kFilters[] = {"DIP14", "dip14", "SO8", "CONN10", "R0805", "DIP16"};
    for (unsigned seed = 1; seed <= 24; ++seed) {
        const Board b = board_with_name_counts(seed);
        const PickedPad picked = pick_pad(b, seed);
        // 0 (every pad) on every third seed, else the x size of a pad of the board.
        const int old_size = seed % 3 == 0 || !picked.pad ? 0 : picked.pad->size_x;
        const int new_size = 1 + static_cast<int>(seed * 37 % 4096);
        std::vector<std::string> args = {"in.brd", "out.brd", std::to_string(old_size), std::to_string(new_size)};
        std::optional<std::string> filter;
        if (seed % 2) {
            args.push_back(seed % 4 == 1 && picked.module ? picked.module->filename : kFilters[seed / 2 % 6]);
            filter = field8(args.back());
        }
        int count = 0;
        const Bytes expected = resized(b, old_size, new_size, filter, &count).bytes();
        Sandbox box;
        box.write("in.brd", b.bytes());
        RunResult r = box.run("QUELTA", args, "y");
        char sizes[64];
        if (old_size)
            std::snprintf(sizes, sizeof sizes, "from 0.%03d to 0.%03d", old_size, new_size);
        else
            std::snprintf(sizes, sizeof sizes, "to 0.%03d", new_size);
        const std::string description = "Changing ALL ROUND or SQUARE pads " + std::string(sizes) +
                                        (filter ? " on modules [" + *filter + "] only" : "") + "\n";
        EXPECT_EQ(r.output, ran(description, count)) << "seed " << seed;
        EXPECT_EQ(box.read("out.brd"), expected) << "seed " << seed;
        EXPECT_EQ(r.status, 0) << "seed " << seed;
    }
}

TEST(Quelta, SizeOutOfRangeIsRefusedBeforeAnyFileIsOpened) {
    struct Case {
        std::string old_size, new_size, message;
    };
    const Case cases[] = {
        {"-1", "50", kOldRange},  {"4097", "50", kOldRange}, {"65536", "50", kOldRange},
        {"65537", "50", kOldRange},  // not taken as 1
        {"abc", "50", kOldRange},    // no digits: not 0, so not every pad
        {"", "50", kOldRange},       {"-", "50", kOldRange}, {"62", "0", kNewRange},
        {"62", "4097", kNewRange},   {"62", "x1", kNewRange}, {"62", "-75", kNewRange},
        {"abc", "x", kOldRange},  // the old size is checked first
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", mixed_board().bytes());
        RunResult r = box.run("QUELTA", {"in.brd", "out.brd", c.old_size, c.new_size}, "yy");
        EXPECT_EQ(r.output, kHead + c.message + "\n") << c.old_size << " " << c.new_size;
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(box.exists("out.brd"));
    }
}

TEST(Quelta, FramePaths) {
    const Bytes board = mixed_board().bytes();
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    const std::string confirm = "Changing ALL ROUND or SQUARE pads from 0.062 to 0.075\n" + kProceed;
    const std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd", "62"}, false, "", kUsage, 1},
        {"overwrite refused", {"in.brd", "out.brd", "62", "75"}, true, "n", question + "Cancelled.\n", 0},
        {"overwrite asked before the range check", {"in.brd", "out.brd", "0", "0"}, true, "y",
         question + "YES...\n" + kNewRange + "\n", 1},
        {"confirmation refused", {"in.brd", "out.brd", "62", "75"}, false, "N", confirm + "Cancelled.\n", 0},
        {"missing input", {"none.brd", "out.brd", "62", "75"}, false, "y",
         confirm + "YES...\nERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output cannot be created", {"in.brd", "nodir/out.brd", "62", "75"}, false, "y",
         confirm + "YES...\nERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"write fails", {"in.brd", "/dev/full", "62", "75"}, false, "yy",
         overwrite_question("/dev/full") + "YES...\n" + confirm + "YES...\nWorking...\n\n8 pads changed.\n" + "Unable to close OUTFILE...\n\nDone.\n", 1},
    };
    check_frame_paths({"QUELTA", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Quelta, BadBoardsReportTheirCodeAndWriteNoBoard) {
    const Board good = mixed_board();
    int count = 0;
    resized(good, 62, 75, {}, &count);
    for (const BadBoard& bad : bad_boards(good)) {
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r = box.run("QUELTA", {"in.brd", "out.brd", "62", "75"}, "y");
        const std::string counted = bad.stop >= Stop::kTexts ? "\n" + std::to_string(count) + " pads changed.\n" : "";
        EXPECT_EQ(r.output, kHead + "Changing ALL ROUND or SQUARE pads from 0.062 to 0.075\n" + kProceed +
                                "YES...\nWorking...\n" + counted + bad.message + "\nERROR CODE = " +
                                std::to_string(bad.code) + "\nDone.\n")
            << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        // The run fails: no board is written.
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
    }
}

TEST(Quelta, BoardWithoutModulesCountsNone) {
    Board b;
    b.tracks = {{0x10, 8, 1, 2, 0}};
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult r = box.run("QUELTA", {"in.brd", "out.brd", "0", "60"}, "y");
    EXPECT_EQ(r.output, ran("Changing ALL ROUND or SQUARE pads to 0.060\n", 0));
    EXPECT_EQ(box.read("out.brd"), b.bytes());
}

}  // namespace
