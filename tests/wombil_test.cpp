// WOMBIL end to end: pads of one drill size get a new drill size, optionally
// only in modules of one type.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "tests/support/bad_boards.h"
#include "tests/support/module_edit.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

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
const std::string kProceed = "Proceed? [Y]/N  ";

Board redrilled(Board b, int old_drill, int new_drill, const std::optional<std::string>& filter, int* count = nullptr) {
    int changed = 0;
    for (Module& m : b.modules) {
        if (filter && field8(m.filename) != *filter) continue;
        for (Pad& p : m.pads) {
            if (p.drill != old_drill) continue;
            p.drill = static_cast<std::uint8_t>(new_drill);
            ++changed;
        }
    }
    if (count) *count = changed;
    return b;
}

std::string description(int old_drill, int new_drill, const std::optional<std::string>& filter) {
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, "Changing ALL holes 0.%03d to 0.%03d", old_drill, new_drill);
    return sizes + (filter ? " on modules [" + *filter + "] only" : std::string()) + "\n";
}

std::string ran(const std::string& described, int count) {
    return kHead + described + kProceed + "YES...\nWorking...\n\n" + std::to_string(count) + " holes changed.\n\nDone.\n";
}

Board mixed_board() {
    Board b;
    Module dip;
    dip.filename = "DIP14";
    dip.outlines = 2;
    dip.names = {{"U1"}, {"7400"}};
    dip.pads = {{"1", "GND", 1, 60, 60, 35, 0, 0, 0x11},
                {"2", "", 2, 35, 35, 40, 100, 0, 0x22},  // sizes 35, drill 40
                {"3", "", 3, 60, 90, 35, 200, 0, 0x33}};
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
    struct Case {
        std::vector<std::string> args;
        int old_drill, new_drill;
        std::optional<std::string> filter;
        int count;
    };
    const Case cases[] = {
        {{"35", "28"}, 35, 28, {}, 4},
        {{"35", "28", "DIP14"}, 35, 28, "DIP14   ", 2},
        {{"35", "28", "dip14"}, 35, 28, "dip14   ", 2},
        {{"35", "28", "DIP14 X"}, 35, 28, "DIP14   ", 2},      // cut at the first blank
        {{"35", "28", "DIP14ABCD"}, 35, 28, "DIP14ABC", 0},    // at most 8 characters
        {{"35", "28", "NOSUCH"}, 35, 28, "NOSUCH  ", 0},       // copied unchanged
        {{"35", "28", "DIP14", "extra"}, 35, 28, {}, 4},       // six arguments: no filter
        {{"40", "40"}, 40, 40, {}, 2},                         // counted though unchanged
        {{"1", "255"}, 1, 255, {}, 0},
        {{" 35.5", "+9x"}, 35, 9, {}, 4},
    };
    const Board b = mixed_board();
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", b.bytes());
        std::vector<std::string> args = {"in.brd", "out.brd"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = box.run("WOMBIL", args, "y");
        const std::string what = c.args[0] + " " + c.args[1];
        EXPECT_EQ(r.output, ran(description(c.old_drill, c.new_drill, c.filter), c.count)) << what;
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(box.read("out.brd"), redrilled(b, c.old_drill, c.new_drill, c.filter).bytes()) << what;
        EXPECT_EQ(box.read("in.brd"), b.bytes()) << what;
    }
}

TEST(Wombil, RandomBoardsMatchTheRule) {
    static const char* const kFilters[] = {"DIP14", "dip14", "SO8", "CONN10", "R0805", "DIP16"};
    for (unsigned seed = 101; seed <= 124; ++seed) {
        const Board b = board_with_name_counts(seed);
        const PickedPad picked = pick_pad(b, seed);
        const int old_drill = picked.pad && picked.pad->drill ? picked.pad->drill : 1 + static_cast<int>(seed % 60);
        const int new_drill = 1 + static_cast<int>(seed * 31 % 255);
        std::vector<std::string> args = {"in.brd", "out.brd", std::to_string(old_drill), std::to_string(new_drill)};
        std::optional<std::string> filter;
        if (seed % 2) {
            args.push_back(seed % 4 == 1 && picked.module ? picked.module->filename : kFilters[seed / 2 % 6]);
            filter = field8(args.back());
        }
        int count = 0;
        const Bytes expected = redrilled(b, old_drill, new_drill, filter, &count).bytes();
        Sandbox box;
        box.write("in.brd", b.bytes());
        RunResult r = box.run("WOMBIL", args, "y");
        EXPECT_EQ(r.output, ran(description(old_drill, new_drill, filter), count)) << "seed " << seed;
        EXPECT_EQ(box.read("out.brd"), expected) << "seed " << seed;
        EXPECT_EQ(r.status, 0) << "seed " << seed;
    }
}

TEST(Wombil, SizeOutOfRangeIsRefusedBeforeAnyFileIsOpened) {
    struct Case {
        std::string old_drill, new_drill, message;
    };
    const Case cases[] = {
        {"0", "28", kOldRange},  // no value means every hole
        {"256", "28", kOldRange}, {"-35", "28", kOldRange},
        {"65571", "28", kOldRange},  // not taken as 35
        {"abc", "28", kOldRange},    {"", "28", kOldRange},
        {"35", "0", kNewRange},      {"35", "256", kNewRange},
        {"35", "big", kNewRange},    {"0", "0", kOldRange},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", mixed_board().bytes());
        RunResult r = box.run("WOMBIL", {"in.brd", "out.brd", c.old_drill, c.new_drill}, "yy");
        EXPECT_EQ(r.output, kHead + c.message + "\n") << c.old_drill << " " << c.new_drill;
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(box.exists("out.brd"));
    }
}

TEST(Wombil, FramePaths) {
    const Bytes board = mixed_board().bytes();
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    const std::string confirm = description(35, 28, {}) + kProceed;
    const std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd", "35"}, false, "", kUsage, 1},
        {"overwrite refused", {"in.brd", "out.brd", "35", "28"}, true, "\r", question + "Cancelled.\n", 0},
        {"confirmation refused", {"in.brd", "out.brd", "35", "28"}, false, "\x1b", confirm + "Cancelled.\n", 0},
        {"missing input", {"none.brd", "out.brd", "35", "28"}, false, "y",
         confirm + "YES...\nERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output cannot be created", {"in.brd", "nodir/out.brd", "35", "28"}, false, "y",
         confirm + "YES...\nERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"write fails", {"in.brd", "/dev/full", "35", "28"}, false, "yy",
         overwrite_question("/dev/full") + "YES...\n" + confirm + "YES...\nWorking...\n\n4 holes changed.\n" + "Unable to close OUTFILE...\n\nDone.\n", 1},
    };
    check_frame_paths({"WOMBIL", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Wombil, BadBoardsReportTheirCodeAndWriteNoBoard) {
    const Board good = mixed_board();
    int count = 0;
    redrilled(good, 35, 28, {}, &count);
    for (const BadBoard& bad : bad_boards(good)) {
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r = box.run("WOMBIL", {"in.brd", "out.brd", "35", "28"}, "y");
        const std::string counted = bad.stop >= Stop::kTexts ? "\n" + std::to_string(count) + " holes changed.\n" : "";
        EXPECT_EQ(r.output, kHead + description(35, 28, {}) + kProceed + "YES...\nWorking...\n" + counted + bad.message +
                                "\nERROR CODE = " + std::to_string(bad.code) + "\nDone.\n")
            << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        // The run fails: no board is written.
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
    }
}

}  // namespace
