// ORVA end to end: the report of every record, and calm ends on bad boards.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/runner.h"
#include "tests/support/terminal.h"

using namespace fixture;

namespace {

// The banner comes before reports, usage and error messages alike, so each exact expectation
// starts with it. It accounts for three of the lines counted in BoardAtTheFormatsLimits.
const std::string kHead = banner("OrCAD/PCB Information Dump Utility 1.10\n");
const std::string kUsage = "Usage: ORVA <InFile>\n <InFile>   An OrCAD/PCB board layout file\n";
// The report prints this rule ahead of each module as well as under the section headings, which is
// why FailurePaths can use it to find where the second module begins.
const std::string kRule = std::string(79, '=') + "\n";

// One of everything the report shows: a module with outlines, three names
// and two pads (one of shape 7), a module with one name and no pads, texts of
// 16, 17 and 0 characters, a six-point and a two-point edge polyline, a
// four-point track run, two start points in a row, and negative measures.
Board sampler() {
    Board b;
    b.name = "TEST";
    b.name_ext = ".PCB";
    Module m1;
    m1.timestamp = "12345678";
    m1.filename = "DIP8";
    m1.x = 1500;
    m1.y = -500;
    m1.outlines = 4;
    m1.names = {{"U1"}, {"7400"}, {"EXTRA"}};
    // A pad's net number follows from its place in the file: the first pad lies at 0xC0 = 192, and
    // (192 - 48) / 2 = 72 = 0x48. The second lies 24 bytes further on and gives 0x54. Adding a
    // name to this module moves both pads and changes these numbers in the report.
    m1.pads = {{"1", "GND", 1, 60, 60, 35, 100, 200, 0}, {"2", "", 7, 1500, 50, 0, -1500, 0, 0}};
    Module m2;
    m2.timestamp = "";
    m2.filename = "";
    m2.names = {{"R1"}};
    b.modules = {m1, m2};
    // A text takes 24 bytes plus its characters, so these three take 40 + 41 + 24 = 105 bytes. The
    // lengths 16 and 17 sit on both sides of the point where the report adds the >> mark.
    b.texts = {{"ABCDEFGHIJKLMNOP", 0x10, 50, 60, 1, 0x0F, 100, 200, 0},
               {"ABCDEFGHIJKLMNOPQ", 0x21, 50, 60, 3, 0, -12345, 32767, 0},
               {"", 0, 0, 0, 0, 0, 0, 0, 0}};
    // A leading 0 starts a polyline and a 1 continues it. The report numbers a polyline by its
    // first record, so the second one is 7 and not 2. A row holds four points, which makes the
    // six-point polyline wrap.
    b.edges = {{0, 0, 0}, {1, 1000, 0}, {1, 1000, 1000}, {1, 0, 1000}, {1, 0, 0}, {1, 500, 500}, {0, 2000, 2000}, {1, 2100, 2000}};
    // Taken only after the modules are in place, because the number depends on where the pad ends
    // up in the file.
    std::uint16_t gnd = b.net_id(0, 0);
    // Low nibbles 0 and 8 start a run here, 1 and 9 continue one. So 0x19 stays in the first run
    // although its high nibble changes, while 0x10 opens run 2. Runs are numbered by counting
    // runs, unlike the edges.
    b.tracks = {{0x00, 12, 0, 0, gnd}, {0x01, 12, 100, 0, gnd}, {0x01, 12, 200, 0, gnd}, {0x19, 12, 300, 0, gnd},
                {0x10, 25, 0, 0, 0},   {0x08, 255, 5, 5, 0},    {0x00, 1, -1, -999, 0}};
    return b;
}

// The header row adds up: 48 bytes of header + 264 + 105 + 64 + 56 = 537, the file length. The
// five-digit hex column is each record's file offset, so a change to one record of sampler()
// shifts the offsets of all records after it.
const std::string kSamplerReport =
    "---HEADER---   Length   Layers      Module     Text      Edge      Track \n"
    "===============================================================================\n"
    "TEST    .PCB     537      2           264      105        64         56    \n"
    "\n"
    "--MODULE--  X---Pos---Y  Otl Pad Nam  Timestmp  Filename  Name 1   Name 2\n"
    "===============================================================================\n"
    "   1 00030  1.500 -0.500   4   2   3  12345678  DIP8      U1       7400     \n"
    "\n"
    "     000C0  0.100  0.200  [1   ][GND     ]=0048 CIR  0.060  0.060  .035\n"
    "     000D8 -1.500  0.000  [2   ][        ]=0054 007  1.500  0.050  .000\n"
    "\n"
    "===============================================================================\n"
    "   2 000F0  0.000  0.000   0   0   1                      R1       \n"
    "\n"
    "\n"
    "\n"
    "---TEXT---  X---Pos---Y  Char Orient Lyr   H---Size---V  Text              >>\n"
    "===============================================================================\n"
    "   1 00138  0.100  0.200  16   90  F  10   0.050  0.060  ABCDEFGHIJKLMNOP\n"
    "   2 00160 -12.345 32.767  17  270  0  21   0.050  0.060  ABCDEFGHIJKLMNOPQ  >>\n"
    "   3 00189  0.000  0.000   0    0  0   0   0.000  0.000  \n"
    "\n"
    "---EDGE---  X---From---Y    X----To----Y    X----To----Y    X----To----Y  \n"
    "===============================================================================\n"
    "   1 001A1  0.000  0.000    1.000  0.000    1.000  1.000    0.000  1.000   >>\n"
    "                            0.000  0.000    0.500  0.500 \n"
    "   7 001D1  2.000  2.000    2.100  2.000 \n"
    "\n"
    "--TRACK---  X---From---Y   LTC  Net  Size     X----To----Y   LTC  Net  Size\n"
    "===============================================================================\n"
    "   1 001E1  0.000  0.000   00  0048  .012     0.100  0.000   01  0048  .012\n"
    "                                              0.200  0.000   01  0048  .012\n"
    "                                              0.300  0.000   19  0048  .012\n"
    "   2 00201  0.000  0.000   10  0000  .025  \n"
    "   3 00209  0.005  0.005   08  0000  .255  \n"
    "   4 00211 -0.001 -0.999   00  0000  .001  \n";

TEST(Orva, ReportsEveryRecord) {
    Sandbox box;
    box.write("s.brd", sampler().bytes());
    RunResult r = box.run("ORVA", {"s.brd"});
    EXPECT_EQ(r.output, kHead + kSamplerReport);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
}

TEST(Orva, EmptyBoardShowsHeadingsOnly) {
    Board b;
    b.name = "EMPTY";
    b.name_ext = "";
    // The header stores one less than the number of layers shown, so 0 appears as 1 layer.
    b.layer_top = 0;
    Sandbox box;
    box.write("e.brd", b.bytes());
    RunResult r = box.run("ORVA", {"e.brd"});
    // The module heading has no rule below it here, because that rule is printed with each module
    // and there are none. The other three sections print theirs even when empty.
    EXPECT_EQ(r.output,
              kHead + "---HEADER---   Length   Layers      Module     Text      Edge      Track \n" + kRule +
                  "EMPTY             48      1             0        0         0          0    \n\n"
                  "--MODULE--  X---Pos---Y  Otl Pad Nam  Timestmp  Filename  Name 1   Name 2\n"
                  "\n---TEXT---  X---Pos---Y  Char Orient Lyr   H---Size---V  Text              >>\n" + kRule +
                  "\n---EDGE---  X---From---Y    X----To----Y    X----To----Y    X----To----Y  \n" + kRule +
                  "\n\n--TRACK---  X---From---Y   LTC  Net  Size     X----To----Y   LTC  Net  Size\n" + kRule + "\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Orva, BoardAtTheFormatsLimits) {
    // A module section over 64 KB, texts of 0 and 255 characters, 65,535
    // track records: positions and NetIds past 16 bits of file offset.
    Board b;
    // Each module takes 48 + 24 * 1400 = 33648 bytes. One alone would fit in 16 bits, but the two
    // together reach 67296 and do not.
    for (int m = 0; m < 2; ++m) {
        Module mod;
        mod.pads.assign(1400, Pad{"1", "N"});
        b.modules.push_back(mod);
    }
    b.texts = {{std::string(255, 'T')}, {""}};
    // The layer byte 0x00 starts a run, so no record joins the one before it and the report needs
    // a row for each.
    b.tracks.assign(65535, Track{0x00, 10, 1, 2, 0});
    Sandbox box;
    box.write("big.brd", b.bytes());
    RunResult r = box.run("ORVA", {"big.brd"});
    ASSERT_EQ(r.status, 0);
    // Comes to 48 + 67296 = 67344, the offset where the texts begin.
    const std::uint32_t module_end = 48 + 2 * (48 + 24 * 1400);
    // The last pad of the second module: its position and NetId.
    const std::uint32_t last_pad = module_end - 24;
    char expect[64];
    // The offset is 67320 = 0x106F8, which a 16-bit position would show as 006F8.
    std::snprintf(expect, sizeof expect, "\n     %05X ", last_pad);
    EXPECT_NE(r.output.find(expect), std::string::npos);
    // The halved distance still fits four hex digits: (67320 - 48) / 2 = 33636 = 0x8364.
    std::snprintf(expect, sizeof expect, "]=%04X CIR ", (last_pad - 48) / 2);
    EXPECT_NE(r.output.find(expect), std::string::npos);
    // Long texts are marked with >> but still printed in full, so all 255 characters must appear.
    EXPECT_NE(r.output.find(std::string(" 255    0  0   0   0.050  0.060  ") + std::string(255, 'T') + "  >>\n"), std::string::npos);
    // Every track record is its own run; the last one is run 65535.
    const std::uint32_t tracks_at = module_end + 279 + 24;
    // The two texts take 24 + 255 = 279 and 24 bytes. The tracks then start at 67647, and the last
    // record lies 8 * 65534 bytes later, at 0x9082F.
    std::snprintf(expect, sizeof expect, "65535 %05X  0.001  0.002   00  0000  .010  \n", tracks_at + 8 * 65534);
    EXPECT_NE(r.output.find(expect), std::string::npos);
    // Lines: 3 banner, 4 header, 1 module heading, 1404 a module (rule, row,
    // a line a pad, two empty), 5 for the texts, 5 for the edges, 2 track
    // headings, 65,535 track rows.
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 3 + 4 + 1 + 2 * 1404 + 5 + 5 + 2 + 65535);
}

TEST(Orva, FailurePaths) {
    const Bytes good = sampler().bytes();
    Bytes not_board = good;
    not_board[8] = 0;
    Bytes bad_second_module = good;
    // The second module starts at 240 = 0xF0, as the sampler report shows, and its mark is 8 bytes
    // in.
    bad_second_module[240 + 8] = 0xAB;
    Bytes lying_text = good;
    // The texts really take 105 bytes. With 100 declared, the first two use 81 and leave 19, less
    // than the 24 a text needs even without characters.
    set_word(lying_text, 32, 100);  // the last text would run past its section
    // One byte less leaves the last track record, at 0x211, with 7 of its 8 bytes.
    Bytes truncated(good.begin(), good.end() - 1);
    // The cut falls before the rule of the second module, so the expectation also says that a
    // module's mark is checked before anything of that module is printed.
    const std::string first_module = kSamplerReport.substr(0, kSamplerReport.find(kRule + "   2 "));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        Bytes board;
        std::string output;
        int status;
    };
    const Case cases[] = {
        {"no argument", {}, good, kUsage, 1},
        {"two arguments", {"s.brd", "x"}, good, kUsage, 1},
        {"missing file", {"none.brd"}, good, "ERROR: Cannot open InFile [none.brd]\n", 1},
        {"a folder", {"."}, good, "ERROR: Cannot open InFile [.]\n", 1},
        {"not a board", {"s.brd"}, not_board, "ERROR: Not an OrCAD/PCB v2.0x file.\n", 1},
        {"empty file", {"s.brd"}, {}, "ERROR: Not an OrCAD/PCB v2.0x file.\n", 1},
        {"bad module mark", {"s.brd"}, bad_second_module, first_module + "ERROR: Not an OrCAD/PCB module.\n", 1},
        {"lying text count", {"s.brd"}, lying_text, "", 1},  // output checked below
        {"truncated", {"s.brd"}, truncated, "", 1},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("s.brd", c.board);
        RunResult r = box.run("ORVA", c.args);
        // An empty expectation means that the output is not compared here; the status, the error
        // stream and the board file still are.
        if (!c.output.empty()) {
            EXPECT_EQ(r.output, kHead + c.output) << c.what;
        }
        EXPECT_EQ(r.status, c.status) << c.what;
        // ORVA reports these errors on standard output, after whatever it has already printed, so
        // the error stream stays empty.
        EXPECT_EQ(r.errors, "") << c.what;
        EXPECT_EQ(box.read("s.brd"), c.board) << c.what;
    }
    {
        Sandbox box;
        box.write("s.brd", lying_text);
        RunResult r = box.run("ORVA", {"s.brd"});
        // The two texts that fit are reported before the error, and the row in progress is closed
        // by a line break.
        EXPECT_TRUE(r.output.ends_with("   2 00160 -12.345 32.767  17  270  0  21   0.050  0.060  ABCDEFGHIJKLMNOPQ  >>\n"
                                       "\nERROR: PCB file is corrupt.\n"))
            << r.output;
    }
    {
        Sandbox box;
        box.write("s.brd", truncated);
        RunResult r = box.run("ORVA", {"s.brd"});
        // Three complete runs are printed and the fourth, whose only record is cut, gives way to
        // the message.
        EXPECT_TRUE(r.output.ends_with("   3 00209  0.005  0.005   08  0000  .255  \nERROR: PCB file is corrupt.\n")) << r.output;
    }
}

// Every cut of a board, bytes flipped at random and counts that lie: each
// run ends with a report or a message and status 0 or 1, never a crash.
TEST(Orva, CorruptBoardsEndCalmly) {
    const Bytes good = sampler().bytes();
    std::vector<Bytes> variants;
    // The cuts run from the empty file up to one byte short of the whole, 537 variants for the
    // sampler.
    for (std::size_t n = 0; n < good.size(); ++n) variants.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    // The seed is fixed, so a failing variant comes back on the next run.
    std::mt19937 rng(7);
    for (int i = 0; i < 60; ++i) {
        Bytes b = good;
        // Flips one bit at a time. Two of the three may hit the same bit and cancel out, so a
        // variant can differ by fewer bits than three.
        for (int k = 0; k < 3; ++k) b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        variants.push_back(b);
    }
    // These are 16-bit header fields; 32 is the text length already used in FailurePaths. The
    // values go from nothing through small lengths that end inside a record to the largest the
    // field holds.
    for (std::size_t field : {30, 32, 34, 36}) {
        for (std::uint16_t v : {0, 1, 7, 0x7FFF, 0xFFFF}) {
            Bytes b = good;
            set_word(b, field, v);
            variants.push_back(b);
        }
    }
    Sandbox box;
    for (const Bytes& v : variants) {
        box.write("v.brd", v);
        // The limit of 10 seconds turns an endless loop over a bad count into a failure instead of
        // a hanging test.
        RunResult r = box.run("ORVA", {"v.brd"}, "", 10);
        // ASSERT stops at the first bad variant, and the length in the message helps to tell which
        // one: below 537 it is a cut of that size.
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << " at length " << v.size() << "\n" << r.errors;
        ASSERT_EQ(r.errors, "");
        ASSERT_EQ(box.read("v.brd"), v);
    }
}

TEST(Orva, ScreenThatCannotBeWrittenFailsTheRun) {
    struct Case {
        const char* what;
        std::string screen_file;  // empty: a pipe
        bool screen_closed;
    };
    // The full device opens normally and fails only on writing, so ORVA has to check its writes.
    // Writing to a closed pipe raises SIGPIPE, which by default kills a process without a message;
    // the expected status 1 and error line rule that out.
    const Case cases[] = {
        {"a full device", "/dev/full", false},
        {"a pipe closed before the report", "", true},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("s.brd", sampler().bytes());
        box.screen_file = c.screen_file;
        box.screen_closed = c.screen_closed;
        RunResult r = box.run("ORVA", {"s.brd"});
        EXPECT_EQ(r.status, 1) << c.what;
        // One line on the error stream says so.
        EXPECT_EQ(r.errors, "ERROR: Unable to write to standard output\n") << c.what;
    }
}

TEST(Orva, ControlBytesOfABoardTextAreShownOnlyOnATerminal) {
    // A text that would retitle the window and clear the screen.
    const std::string hostile = "T\x1b]0;x\x07\x1b[2J\x7f";
    Board b = sampler();
    b.texts[0].chars = hostile;
    Sandbox box;
    box.write("s.brd", b.bytes());

    // To a pipe the report is byte for byte the board's.
    RunResult piped = box.run("ORVA", {"s.brd"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_NE(piped.output.find(hostile), std::string::npos) << piped.output;

    termios before{};
    TerminalRun shown = run_on_terminal(box, "ORVA", {"s.brd"}, {}, &before);
    EXPECT_EQ(shown.status, 0);
    // Caret notation flips bit 0x40 of the byte: ESC 0x1B becomes ^[ (0x5B) and DEL 0x7F becomes
    // ^? (0x3F).
    EXPECT_NE(shown.output.find("T^[]0;x^G^[[2J^?"), std::string::npos) << shown.output;
    // Looks through the whole output, so no escape byte may come from the banner or the headings
    // either.
    EXPECT_EQ(shown.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(shown.output.find('\x07'), std::string::npos);
}

}  // namespace
