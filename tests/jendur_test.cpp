// JENDUR end to end: every track point of one width gets the new width.
#include <gtest/gtest.h>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Route Width Adjust Utility 1.10\n");
const std::string kUsage =
    "Usage: JENDUR <InFile> <OutFile> <FrWidth> <ToWidth>\n"
    " <InFile>   The OrCADPCB board file to be adjusted\n"
    " <OutFile>  The adjusted OrCADPCB board file\n"
    " <FrWidth>  (mils) All route/via segments at this width will be adjusted\n"
    " <ToWidth>  (mils) The new width of the adjusted routes/vias\n";
const std::string kFromRange = "FROM Width must be in range 1..255";
const std::string kToRange = "TO Width must be in range 1..255";

// The text ends without a newline because the answer, "YES..." or "Cancelled.", is printed on the
// same line.
std::string confirm_line(int from, int to) {
    return "Changing ALL tracks of width [" + std::to_string(from) + "] to width [" + std::to_string(to) +
           "]\nProceed? [Y]/N  ";
}

// The whole output of a run that was confirmed and got as far as working on the board. printed is
// the error message, if there is one; with an empty string and code 0 a blank line stands between
// "Working..." and "Return code=0".
std::string ran(int from, int to, const std::string& printed, int code) {
    return kHead + confirm_line(from, to) + "YES...\nWorking...\n" + printed + "\nReturn code=" +
           std::to_string(code) + "\nDone.\n";
}

// Pads, texts and edges whose sizes equal the width to change, and track
// points of that width of every kind: run starts, continuations, zone
// points, layers 1, 2 and 16, bits 1 and 2 set.
Board mixed_width_board() {
    Board b;
    Module m;
    m.outlines = 1;
    m.names = {{"R1", 12, 12}, {"10K", 12, 12}};
    m.pads = {{"1", "GND", 1, 12, 12, 12}, {"2", "VCC", 2, 12, 20, 20}};
    m.fill = 12;
    b.modules = {m};
    b.texts = {{"WIDTH", 0x10, 12, 12}};
    b.edges = {{0, 12, 12, 12}, {1, 100, 12, 12}};
    // The modules must be in place before this call, because the id names pad 0 of module 0 of
    // this very board.
    const std::uint16_t gnd = b.net_id(0, 0);
    // Five points have width 12. The neighbours 11 and 13 show that the match is exact, 255 is the
    // largest width a byte holds, and the point at 20 is already at the target of the 12 to 20
    // run, which therefore ends with six points at 20.
    b.tracks = {{0x00, 12, 0, 0, gnd}, {0x01, 12, 100, 0, gnd}, {0x10, 11, 0, 0, 0},   {0x11, 13, 5, 5, 0},
                {0x18, 12, 9, 9, gnd}, {0x19, 12, 9, 99, gnd},  {0xF6, 12, 1, 1, 0},   {0x08, 255, 7, 7, 0},
                {0x00, 20, 3, 3, 0}};
    return b;
}

// Each point is compared once, by its old width, and no other field is touched. Comparing the
// bytes of this board with the output file therefore also catches a change anywhere else in the
// file.
Board widened(Board b, int from, int to) {
    for (Track& t : b.tracks)
        if (t.width == from) t.width = static_cast<std::uint8_t>(to);
    return b;
}

TEST(Jendur, ChangesEveryTrackPointOfTheWidthAndNothingElse) {
    struct Case {
        int from, to;
    };
    // 12 -> 20 also meets points already at 20, which must not change back;
    // 99 matches nothing; 255 is the top of the range.
    const Case cases[] = {{12, 20}, {20, 12}, {255, 1}, {99, 5}};
    for (const Case& c : cases) {
        // A new sandbox for each case means out.brd does not exist yet. No overwrite question
        // comes up, and the single "y" answers the proceed question.
        Sandbox box;
        const Board b = mixed_width_board();
        box.write("in.brd", b.bytes());
        RunResult r = box.run("JENDUR", {"in.brd", "out.brd", std::to_string(c.from), std::to_string(c.to)}, "y");
        EXPECT_EQ(r.output, ran(c.from, c.to, "", 0)) << c.from;
        EXPECT_EQ(r.status, 0) << c.from;
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(box.read("out.brd"), widened(b, c.from, c.to).bytes()) << c.from;
        EXPECT_EQ(box.read("in.brd"), b.bytes());
    }
}

TEST(Jendur, WidthArgumentsAreRangeChecked) {
    struct Case {
        std::string from, to;
        std::string refused;  // the range message, or "" when the run goes on
        // The widths the program must read from the two arguments. Rows that are refused leave
        // them at 0, because their branch below does not use them.
        int shown_from = 0, shown_to = 0;
    };
    // 4294967308 is 4294967296 + 12, so cutting it to 32 bits would turn it into the valid width
    // 12; it has to be refused as too large. In the last row "20.5" is read as 20, without
    // rounding.
    const Case cases[] = {
        {"0", "20", kFromRange},
        {"256", "20", kFromRange},
        {"-12", "20", kFromRange},
        {"abc", "20", kFromRange},     // no digits: refused, not taken as a width
        {"", "20", kFromRange},
        {"65537", "20", kFromRange},   // saturates instead of wrapping round to 1
        {"4294967308", "20", kFromRange},
        {"0", "0", kFromRange},        // the first check speaks first
        {"12", "0", kToRange},
        {"12", "256", kToRange},
        {"12", "-1", kToRange},
        {"12", "x12", kToRange},
        {"12", "65537", kToRange},
        {"1", "255", "", 1, 255},
        {"255", "1", "", 255, 1},
        {" +12mils", "20.5", "", 12, 20},  // blanks and a sign before, anything after the digits
    };
    for (const Case& c : cases) {
        Sandbox box;
        const Board b = mixed_width_board();
        box.write("in.brd", b.bytes());
        RunResult r = box.run("JENDUR", {"in.brd", "out.brd", c.from, c.to}, "y");
        const std::string what = c.from + " " + c.to;
        EXPECT_EQ(r.status, c.refused.empty() ? 0 : 1) << what;
        // A refused width is reported straight after the heading, with no proceed question, so the
        // "y" stays unread and no output file may appear.
        if (!c.refused.empty()) {
            EXPECT_EQ(r.output, kHead + c.refused + "\n") << what;
            EXPECT_FALSE(box.exists("out.brd")) << what;
        } else {
            EXPECT_EQ(r.output, ran(c.shown_from, c.shown_to, "", 0)) << what;
            EXPECT_EQ(box.read("out.brd"), widened(b, c.shown_from, c.shown_to).bytes()) << what;
        }
    }
}

TEST(Jendur, FramePaths) {
    const Bytes board = mixed_width_board().bytes();
    const std::vector<std::string> args = {"in.brd", "out.brd", "12", "20"};
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    // The two questions have opposite defaults. Enter or no key at all cancels an overwrite, while
    // Enter or a blank confirms the width change. Where both questions are asked, the keys are
    // used in order: "Yn" allows the overwrite and then declines the change. Files are opened only
    // after the confirmation, so a missing input is reported behind "YES...". On Linux /dev/full
    // can be opened but refuses the data written to it, so the return code is still 0 while the
    // failed close makes the exit status 1.
    const std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd", "12"}, false, "", kUsage, 1},
        {"too many", {"in.brd", "out.brd", "12", "20", "x"}, false, "", kUsage, 1},
        {"overwrite: Enter", args, true, "\r", question + "Cancelled.\n", 0},
        {"overwrite: no key", args, true, "", question + "Cancelled.\n", 0},
        {"overwrite N", args, true, "N", question + "Cancelled.\n", 0},
        // The question comes before the widths are read.
        {"overwrite Y, bad width", {"in.brd", "out.brd", "0", "20"}, true, "y", question + "YES...\n" + kFromRange + "\n", 1},
        {"overwrite Y, confirm n", args, true, "Yn", question + "YES...\n" + confirm_line(12, 20) + "Cancelled.\n", 0},
        {"confirm N", args, false, "N", confirm_line(12, 20) + "Cancelled.\n", 0},
        {"confirm Esc", args, false, "\x1b", confirm_line(12, 20) + "Cancelled.\n", 0},
        {"missing input", {"none.brd", "out.brd", "12", "20"}, false, " ",
         confirm_line(12, 20) + "YES...\nERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output folder", {"in.brd", "nodir/out.brd", "12", "20"}, false, "\r",
         confirm_line(12, 20) + "YES...\nERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"same file", {"in.brd", "./in.brd", "12", "20"}, false, "yy",
         "\nThe OUTFILE [./in.brd] exists -- overwrite? Y/[N]: YES...\n" + confirm_line(12, 20) +
             "YES...\nERROR: OUTFILE [./in.brd] is the same file as [in.brd]\n",
         1},
        {"write fails", {"in.brd", "/dev/full", "12", "20"}, false, "yy",
         overwrite_question("/dev/full") + "YES...\n" + confirm_line(12, 20) +
             "YES...\nWorking...\n\nReturn code=0Unable to close OUTFILE...\n\nDone.\n",
         1},
    };
    check_frame_paths({"JENDUR", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Jendur, OverwriteYesAndAnyKeyButNoProceed) {
    // The first key must be y or Y to allow the overwrite. The second answers the proceed
    // question, where a blank, Enter, Y and even q all count as yes.
    for (const std::string keys : {"y ", "Y\r", "yY", "yq"}) {
        Sandbox box;
        const Board b = mixed_width_board();
        box.write("in.brd", b.bytes());
        // The old file is three bytes long, and the comparison of the whole file below shows that
        // nothing of it is left.
        box.write("out.brd", Bytes{'o', 'l', 'd'});
        RunResult r = box.run("JENDUR", {"in.brd", "out.brd", "12", "20"}, keys);
        EXPECT_EQ(r.output, kHead + "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: YES...\n" +
                                confirm_line(12, 20) + "YES...\nWorking...\n\nReturn code=0\nDone.\n")
            << keys;
        EXPECT_EQ(box.read("out.brd"), widened(b, 12, 20).bytes()) << keys;
    }
}

TEST(Jendur, BadBoardsReportTheirCodeAndEndWithDone) {
    Board good = mixed_width_board();
    good.modules.push_back(good.modules.front());  // a second module, for the bad marks
    // Each entry is a damaged form of the good board, with the message and code expected for it.
    // The arguments are valid and the run is confirmed, so the damage alone decides the outcome.
    for (const BadBoard& bad : bad_boards(good)) {
        // JENDUR gives a module without its mark code 1.
        const int code = bad.code == 2 ? 1 : bad.code;
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r = box.run("JENDUR", {"in.brd", "out.brd", "12", "20"}, "y");
        EXPECT_EQ(r.output, ran(12, 20, bad.message, code)) << bad.what;
        // The exit status is 1 whatever the return code printed above it.
        EXPECT_EQ(r.status, 1) << bad.what;
        // The run fails: no board is written.
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
        EXPECT_EQ(box.read("in.brd"), bad.in) << bad.what;
    }
}

TEST(Jendur, RandomBoards) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const Board b = random_board(seed);
        Sandbox box;
        box.write("in.brd", b.bytes());
        // Equal widths copy the board, whether the width occurs or not.
        for (int w : {12, 7}) {
            // The runs for one seed share a sandbox, so each needs its own output name. With a
            // repeated name the overwrite question would take the single "y" and leave none for
            // the proceed question.
            const std::string name = "same" + std::to_string(w) + ".brd";
            RunResult r = box.run("JENDUR", {"in.brd", name, std::to_string(w), std::to_string(w)}, "y");
            EXPECT_EQ(r.output, ran(w, w, "", 0)) << seed;
            EXPECT_EQ(box.read(name), b.bytes()) << seed << " width " << w;
        }
        RunResult r = box.run("JENDUR", {"in.brd", "wide.brd", "18", "40"}, "y");
        EXPECT_EQ(r.output, ran(18, 40, "", 0)) << seed;
        EXPECT_EQ(box.read("wide.brd"), widened(b, 18, 40).bytes()) << seed;
    }
}

TEST(Jendur, BoardOfTheMostTrackPoints) {
    Board b = mixed_width_board();
    b.tracks.clear();
    // 65,535 is the most a 16-bit count can hold. The first field runs through all 256 byte
    // values. A third of the points get width 12, and some others reach it too: 263 is not
    // divisible by 3, but 263 % 251 is 12. Width 0 occurs as well, at 251, and must be copied
    // unchanged. The third and fourth fields wrap into negative values past 32,767, and the nets
    // simply count up.
    for (int i = 0; i < 65535; ++i)
        b.tracks.push_back({static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i % 3 == 0 ? 12 : i % 251),
                            static_cast<std::int16_t>(i), static_cast<std::int16_t>(-i), static_cast<std::uint16_t>(i)});
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult r = box.run("JENDUR", {"in.brd", "out.brd", "12", "30"}, "y");
    EXPECT_EQ(r.output, ran(12, 30, "", 0));
    EXPECT_EQ(box.read("out.brd"), widened(b, 12, 30).bytes());
}

}  // namespace
