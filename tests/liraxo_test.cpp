// LIRAXO end to end: the name with a given number in every module is
// cleared to blanks and keeps its sizes.
#include <gtest/gtest.h>

#include "tests/support/bad_boards.h"
#include "tests/support/module_edit.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Module Name Wipe Utility 1.10\n");
const std::string kUsage =
    "Usage: LIRAXO <InFile> <OutFile> <Name#> \n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n"
    " <Name#>    Which module name number to wipe (clear to blanks)\n"
    "            1=Reference  2=Value  3..8=valid if they exist\n";
const std::string kRange = "Module Name number must be in range 1..8";
const std::string kProceed = "Proceed? [Y]/N  ";

Board wiped(Board b, std::size_t number) {
    for (Module& m : b.modules)
        if (m.names.size() >= number) m.names[number - 1].text = "";
    return b;
}

std::string description(int number) { return "CLEARING ALL Module Name [" + std::to_string(number) + "] Text\n"; }

std::string ran(int number) { return kHead + description(number) + kProceed + "YES...\nWorking...\n\nDone.\n"; }

Board named_board() {
    Board b;
    Module u;
    u.outlines = 1;
    u.names = {{"U1", 60, 50, 0x11}, {"7400", 40, 30, 0x22}, {"EXTRA", 25, 25, 0x33}};
    u.pads = {{"1", "GND"}};
    Module r;
    r.filename = "R0805";
    r.names = {{"R1", 50, 40, 0x44}, {"", 50, 40, 0x55}};  // value already blank
    Module bare;  // no names
    bare.pads = {{"1", "VCC"}};
    b.modules = {u, r, bare};
    b.texts = {{"TOP", 0x00, 60, 70}};
    b.tracks = {{0x00, 12, 0, 0, b.net_id(0, 0)}};
    return b;
}

TEST(Liraxo, ClearsTheNumberedNameOfEveryModule) {
    struct Case {
        std::string arg;
        int number;
    };
    const Case cases[] = {
        {"1", 1},  // every reference
        {"2", 2},  // every value; the blank one is rewritten with the same bytes
        {"3", 3},  // only the module that has a third name
        {"8", 8},  // no module has eight: copied unchanged
        {" +2nd", 2},
    };
    const Board b = named_board();
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", b.bytes());
        RunResult r = box.run("LIRAXO", {"in.brd", "out.brd", c.arg}, "y");
        EXPECT_EQ(r.output, ran(c.number)) << c.arg;
        EXPECT_EQ(r.status, 0) << c.arg;
        EXPECT_EQ(box.read("out.brd"), wiped(b, static_cast<std::size_t>(c.number)).bytes()) << c.arg;
        EXPECT_EQ(box.read("in.brd"), b.bytes()) << c.arg;
    }
}

TEST(Liraxo, RandomBoardsMatchTheRule) {
    for (unsigned seed = 301; seed <= 316; ++seed) {
        const Board b = board_with_name_counts(seed);
        const int number = 1 + static_cast<int>(seed % 8);
        Sandbox box;
        box.write("in.brd", b.bytes());
        RunResult r = box.run("LIRAXO", {"in.brd", "out.brd", std::to_string(number)}, "y");
        EXPECT_EQ(r.output, ran(number)) << "seed " << seed;
        EXPECT_EQ(box.read("out.brd"), wiped(b, static_cast<std::size_t>(number)).bytes()) << "seed " << seed;
        EXPECT_EQ(r.status, 0) << "seed " << seed;
    }
}

TEST(Liraxo, NumberOutOfRangeIsRefusedBeforeAnyFileIsOpened) {
    for (const std::string arg : {"0", "9", "-1", "65537", "abc", "", "+"}) {
        Sandbox box;
        box.write("in.brd", named_board().bytes());
        RunResult r = box.run("LIRAXO", {"in.brd", "out.brd", arg}, "yy");
        EXPECT_EQ(r.output, kHead + kRange + "\n") << arg;
        EXPECT_EQ(r.status, 1) << arg;
        EXPECT_FALSE(box.exists("out.brd")) << arg;
    }
}

TEST(Liraxo, FramePaths) {
    const Bytes board = named_board().bytes();
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    const std::string confirm = description(1) + kProceed;
    const std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd"}, false, "", kUsage, 1},
        {"too many", {"in.brd", "out.brd", "1", "x"}, false, "", kUsage, 1},
        {"overwrite refused", {"in.brd", "out.brd", "1"}, true, "", question + "Cancelled.\n", 0},
        {"confirmation refused", {"in.brd", "out.brd", "1"}, false, "N", confirm + "Cancelled.\n", 0},
        {"missing input", {"none.brd", "out.brd", "1"}, false, "y",
         confirm + "YES...\nERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output cannot be created", {"in.brd", "nodir/out.brd", "1"}, false, "y",
         confirm + "YES...\nERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"write fails", {"in.brd", "/dev/full", "1"}, false, "yy", overwrite_question("/dev/full") + "YES...\n" + confirm + "YES...\nWorking...\n" + "Unable to close OUTFILE...\n\nDone.\n",
         1},
    };
    check_frame_paths({"LIRAXO", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Liraxo, BadBoardsReportTheirCodeAndWriteNoBoard) {
    const Board good = named_board();
    for (const BadBoard& bad : bad_boards(good)) {
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r = box.run("LIRAXO", {"in.brd", "out.brd", "1"}, "y");
        EXPECT_EQ(r.output, kHead + description(1) + kProceed + "YES...\nWorking...\n" + bad.message + "\nERROR CODE = " +
                                std::to_string(bad.code) + "\nDone.\n")
            << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        // The run fails: no board is written.
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
    }
}

}  // namespace
