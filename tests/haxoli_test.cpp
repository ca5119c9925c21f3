// HAXOLI end to end: the name with a given number in every module gets new
// vertical and horizontal text sizes.
#include <gtest/gtest.h>

#include "tests/support/bad_boards.h"
#include "tests/support/module_edit.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Change Name Size Utility 1.10\n");
const std::string kUsage =
    "Usage: HAXOLI <InFile> <OutFile> <Name#> <VSize> <HSize>\n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n"
    " <Name#>    Which module name number to modify\n"
    "            1=Reference  2=Value  3..8=valid if they exist\n"
    " <VSize>    (mils) The desired vertical text size for the names\n"
    " <HSize>    (mils) The desired horizontal text size for the names\n";
const std::string kProceed = "Proceed? [Y]/N  ";

Board resized_names(Board b, std::size_t number, int size_v, int size_h) {
    for (Module& m : b.modules) {
        if (m.names.size() < number) continue;
        m.names[number - 1].size_v = static_cast<std::uint16_t>(size_v);
        m.names[number - 1].size_h = static_cast<std::uint16_t>(size_h);
    }
    return b;
}

std::string description(int number, int size_v, int size_h) {
    return "Changing ALL Module Name #" + std::to_string(number) + " Text sizes to V=" + std::to_string(size_v) +
           ", H=" + std::to_string(size_h) + "\n";
}

std::string ran(const std::string& described) { return kHead + described + kProceed + "YES...\nWorking...\n\nDone.\n"; }

Board named_board() {
    Board b;
    Module u;
    u.outlines = 1;
    u.names = {{"U1", 60, 50, 0x11}, {"7400", 40, 30, 0x22}, {"EXTRA", 25, 25, 0x33}};
    u.pads = {{"1", "GND"}};
    Module r;
    r.filename = "R0805";
    r.names = {{"R1", 50, 40, 0x44}, {"10K", 50, 40, 0x55}};
    Module bare;  // no names
    bare.pads = {{"1", "VCC"}};
    b.modules = {u, r, bare};
    b.texts = {{"TOP", 0x00, 60, 70}};
    b.tracks = {{0x00, 12, 0, 0, b.net_id(0, 0)}};
    return b;
}

TEST(Haxoli, ChangesTheNumberedNameOfEveryModule) {
    struct Case {
        std::vector<std::string> args;
        int number, size_v, size_h;
    };
    const Case cases[] = {
        {{"1", "20", "30"}, 1, 20, 30},       // every reference: V into size_v, H into size_h
        {{"2", "100", "90"}, 2, 100, 90},     // every value
        {{"3", "1", "255"}, 3, 1, 255},       // only the module that has a third name
        {{"9", "50", "50"}, 9, 50, 50},       // no module has nine names: copied unchanged
        {{"255", "50", "50"}, 255, 50, 50},
        {{"2", "50", "40"}, 2, 50, 40},       // R1's value already has these sizes
        {{" +1x", "20.9", "30mil"}, 1, 20, 30},
    };
    const Board b = named_board();
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", b.bytes());
        std::vector<std::string> args = {"in.brd", "out.brd"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = box.run("HAXOLI", args, "y");
        const std::string d = description(c.number, c.size_v, c.size_h);
        EXPECT_EQ(r.output, ran(d)) << d;
        EXPECT_EQ(r.status, 0) << d;
        EXPECT_EQ(box.read("out.brd"), resized_names(b, static_cast<std::size_t>(c.number), c.size_v, c.size_h).bytes())
            << d;
        EXPECT_EQ(box.read("in.brd"), b.bytes()) << d;
    }
}

TEST(Haxoli, RandomBoardsMatchTheRule) {
    // Modules of 0, 1, 2 and 8 names; name numbers in and past each count.
    static const int kNumbers[] = {1, 2, 3, 8, 9};
    for (unsigned seed = 201; seed <= 220; ++seed) {
        const Board b = board_with_name_counts(seed);
        const int number = kNumbers[seed % 5];
        const int size_v = 1 + static_cast<int>(seed * 13 % 255), size_h = 1 + static_cast<int>(seed * 29 % 255);
        Sandbox box;
        box.write("in.brd", b.bytes());
        RunResult r = box.run("HAXOLI", {"in.brd", "out.brd", std::to_string(number), std::to_string(size_v),
                                         std::to_string(size_h)},
                              "y");
        EXPECT_EQ(r.output, ran(description(number, size_v, size_h))) << "seed " << seed;
        EXPECT_EQ(box.read("out.brd"), resized_names(b, static_cast<std::size_t>(number), size_v, size_h).bytes())
            << "seed " << seed;
        EXPECT_EQ(r.status, 0) << "seed " << seed;
    }
}

TEST(Haxoli, ArgumentOutOfRangeIsRefusedBeforeAnyFileIsOpened) {
    const std::string name = "Name# must be in range 1..255", v = "VSize must be in range 1..255",
                      h = "HSize must be in range 1..255";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"0", "20", "30"}, name},     {{"256", "20", "30"}, name},  {{"65537", "20", "30"}, name},
        {{"abc", "20", "30"}, name},   {{"1", "0", "30"}, v},        {{"1", "256", "30"}, v},
        {{"1", "", "30"}, v},          {{"1", "20", "0"}, h},        {{"1", "20", "-30"}, h},
        {{"1", "20", "x"}, h},         {{"0", "0", "0"}, name},  // checked in order
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", named_board().bytes());
        std::vector<std::string> args = {"in.brd", "out.brd"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = box.run("HAXOLI", args, "yy");
        EXPECT_EQ(r.output, kHead + c.message + "\n") << c.args[0] << " " << c.args[1] << " " << c.args[2];
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(box.exists("out.brd"));
    }
}

TEST(Haxoli, FramePaths) {
    const Bytes board = named_board().bytes();
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    const std::string confirm = description(1, 20, 30) + kProceed;
    const std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd", "1", "20"}, false, "", kUsage, 1},
        {"too many", {"in.brd", "out.brd", "1", "20", "30", "x"}, false, "", kUsage, 1},
        {"overwrite refused", {"in.brd", "out.brd", "1", "20", "30"}, true, "x", question + "Cancelled.\n", 0},
        {"confirmation refused", {"in.brd", "out.brd", "1", "20", "30"}, false, "n", confirm + "Cancelled.\n", 0},
        {"missing input", {"none.brd", "out.brd", "1", "20", "30"}, false, "y",
         confirm + "YES...\nERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output cannot be created", {"in.brd", "nodir/out.brd", "1", "20", "30"}, false, "y",
         confirm + "YES...\nERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"write fails", {"in.brd", "/dev/full", "1", "20", "30"}, false, "yy",
         overwrite_question("/dev/full") + "YES...\n" + confirm + "YES...\nWorking...\n" + "Unable to close OUTFILE...\n\nDone.\n", 1},
    };
    check_frame_paths({"HAXOLI", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Haxoli, BadBoardsReportTheirCodeAndWriteNoBoard) {
    const Board good = named_board();
    for (const BadBoard& bad : bad_boards(good)) {
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r = box.run("HAXOLI", {"in.brd", "out.brd", "1", "20", "30"}, "y");
        EXPECT_EQ(r.output, kHead + description(1, 20, 30) + kProceed + "YES...\nWorking...\n" + bad.message +
                                "\nERROR CODE = " + std::to_string(bad.code) + "\nDone.\n")
            << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        // The run fails: no board is written.
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
    }
}

}  // namespace
