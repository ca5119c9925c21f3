// FENTO end to end: the net's pads lose their name, its tracks their net.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

// Runs FENTO on built, oversized and damaged boards and checks the screen, the exit status and the
// written board. The expected board comes from cleared(), which empties the net's pad names and
// drops the net from its tracks before the board is turned into bytes. A run does its work in the
// same order, pads first and then tracks, and the expected text follows that order up to the point
// where a run stops. After an error the output must be as it was before.
const std::string kHead = banner("OrCAD/PCB Net Clear Utility 1.10\n");
// Exactly three arguments are accepted; both two and four end with this text and status 1.
const std::string kUsage =
    "Usage: FENTO <InFile> <OutFile> <Net> \n"
    " <InFile>   The OrCADPCB board file to be changed\n"
    " <OutFile>  The changed OrCADPCB board file\n"
    " <Netname>  All routes/pads with this netname will be cleared to NULL\n";

// Expects the name already padded to eight characters. In a full run this comes after any
// overwrite question and before the input is opened, so a missing input is reported only after a
// yes.
std::string confirm_line(const std::string& net8) {
    return "All routes/pads with Netname [" + net8 + "] will be cleared to NULL\nProceed? [Y]/N  ";
}

// Two modules; GND on pads 0/0 and 1/1, "GNDA" and "gnd" as near misses.
Board two_net_board() {
    Board b;
    Module a;
    a.outlines = 2;
    a.names = {{"U1"}, {"7400"}};
    a.pads = {{"1", "GND"}, {"2", "VCC"}, {"3", "GNDA"}};
    Module c;
    c.pads = {{"1", "gnd"}, {"2", "GND"}};
    b.modules = {a, c};
    b.texts = {{"HELLO", 0x10}};
    b.edges = {{0, 0, 0}, {1, 100, 0}};
    // The five tracks cover both GND pads, VCC, no net and the lower-case net. Only the first two
    // belong to GND, which is why a run that clears it prints two asterisks.
    std::uint16_t gnd1 = b.net_id(0, 0), vcc = b.net_id(0, 1), gnd2 = b.net_id(1, 1), lower = b.net_id(1, 0);
    b.tracks = {{0x00, 12, 0, 0, gnd1}, {0x19, 12, 5, 5, gnd2}, {0x10, 12, 1, 1, vcc}, {0x00, 12, 2, 2, 0},
                {0x01, 12, 3, 3, lower}};
    return b;
}

Board cleared(Board b, const std::string& net) {
    // A track names a pad and not the net, so the ids of all the net's pads are needed to find its
    // tracks. They are collected while the names are emptied, because afterwards nothing marks
    // those pads as belonging together.
    std::vector<std::uint16_t> ids;
    for (std::size_t m = 0; m < b.modules.size(); ++m)
        for (std::size_t p = 0; p < b.modules[m].pads.size(); ++p)
            if (b.modules[m].pads[p].net == net) {
                ids.push_back(b.net_id(m, p));
                b.modules[m].pads[p].net = "";
            }
    for (Track& t : b.tracks)
        for (std::uint16_t id : ids)
            if (t.net == id) t.net = 0;
    return b;
}

TEST(Fento, ClearsTheNetsPadsAndTracks) {
    Sandbox box;
    Board b = two_net_board();
    box.write("in.brd", b.bytes());
    RunResult r = box.run("FENTO", {"in.brd", "out.brd", "GND"}, "y");
    // One four-digit value is printed for each pad cleared and one asterisk for each track: two of
    // each here, out of five pads and five tracks.
    EXPECT_EQ(r.output, kHead + confirm_line("GND     ") +
                            "YES...\nWorking...\n\nScanning for pads in target net...\n0036 007E \n"
                            "2 pads found and cleared\nScanning for track sites in target net...\n**\nDone.\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(box.read("out.brd"), cleared(b, "GND").bytes());
}

TEST(Fento, NameArgumentIsCutAndComparedOverEightBytes) {
    struct Case {
        std::string arg, shown, matches;
    };
    // `matches` is the name whose pads must be cleared, after the argument was cut. NOSUCH matches
    // no pad, which is no error here: the board is written unchanged with status 0.
    const Case cases[] = {
        {"GND", "GND     ", "GND"},                // three letters match only GND + five blanks
        {"gnd", "gnd     ", "gnd"},                // letter case counts
        {"GND EXTRA", "GND     ", "GND"},          // cut at the first blank
        {"GNDALONGER", "GNDALONG", "GNDALONG"},    // at most 8 characters
        {"NOSUCH", "NOSUCH  ", "NOSUCH"},          // no pad: output equals input
    };
    for (const Case& c : cases) {
        Sandbox box;
        Board b = two_net_board();
        // Gives the name cut from GNDALONGER a pad that it fits exactly, so that row has something
        // to clear.
        b.modules[1].pads.push_back({"3", "GNDALONG"});
        box.write("in.brd", b.bytes());
        RunResult r = box.run("FENTO", {"in.brd", "out.brd", c.arg}, "\r");
        EXPECT_NE(r.output.find(confirm_line(c.shown)), std::string::npos) << c.arg;
        EXPECT_EQ(box.read("out.brd"), cleared(b, c.matches).bytes()) << c.arg;
        EXPECT_EQ(r.status, 0) << c.arg;
    }
}

TEST(Fento, FramePaths) {
    const Bytes board = two_net_board().bytes();
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    // Enter or no key at all declines the overwrite, while the confirmation takes even a blank as
    // yes. "./in.brd" is refused although it is spelled differently, so the files are compared and
    // not their names. On /dev/full the message about the close follows the asterisks without a
    // line break, because their line is still open.
    const std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd"}, false, "", kUsage, 1},
        {"too many", {"in.brd", "out.brd", "GND", "x"}, false, "", kUsage, 1},
        {"overwrite: Enter", {"in.brd", "out.brd", "GND"}, true, "\r", question + "Cancelled.\n", 0},
        {"overwrite: no key", {"in.brd", "out.brd", "GND"}, true, "", question + "Cancelled.\n", 0},
        {"overwrite Y, confirm N", {"in.brd", "out.brd", "GND"}, true, "Yn",
         question + "YES...\n" + confirm_line("GND     ") + "Cancelled.\n", 0},
        {"confirm Esc", {"in.brd", "out.brd", "GND"}, false, "\x1b", confirm_line("GND     ") + "Cancelled.\n", 0},
        {"missing input", {"none.brd", "out.brd", "GND"}, false, "y",
         confirm_line("GND     ") + "YES...\nERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output folder", {"in.brd", "nodir/out.brd", "GND"}, false, " ",
         confirm_line("GND     ") + "YES...\nERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"same file", {"in.brd", "./in.brd", "GND"}, false, "yy",
         "\nThe OUTFILE [./in.brd] exists -- overwrite? Y/[N]: YES...\n" + confirm_line("GND     ") +
             "YES...\nERROR: OUTFILE [./in.brd] is the same file as [in.brd]\n",
         1},
        {"write fails", {"in.brd", "/dev/full", "GND"}, false, "yy",
         overwrite_question("/dev/full") + "YES...\n" + confirm_line("GND     ") +
             "YES...\nWorking...\n\nScanning for pads in target net...\n0036 007E \n2 pads found and cleared\n"
             "Scanning for track sites in target net...\n**" + "Unable to close OUTFILE...\n\nDone.\n",
         1},
    };
    check_frame_paths({"FENTO", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Fento, BadBoardsEndWithTheirMessageAndDone) {
    const std::string scan = "\nScanning for pads in target net...\n";
    const std::string pads = scan + "0036 007E \n2 pads found and cleared\n";
    for (const BadBoard& bad : bad_boards(two_net_board())) {
        // The text printed before each stop. A fault in a later module leaves the value of the
        // first GND pad on the screen, and one in the texts comes before the track scan starts. In
        // the tracks both asterisks are already out, since the two GND tracks are the first
        // records.
        const std::string before = bad.stop == Stop::kHeader        ? ""
                                   : bad.stop == Stop::kFirstModule ? scan
                                   : bad.stop == Stop::kLaterModule ? scan + "0036 "
                                   : bad.stop == Stop::kTexts       ? pads
                                                                    : pads + "Scanning for track sites in target net...\n**";
        Sandbox box;
        box.write("in.brd", bad.in);
        RunResult r = box.run("FENTO", {"in.brd", "out.brd", "GND"}, "y");
        EXPECT_EQ(r.output, kHead + confirm_line("GND     ") + "YES...\nWorking...\n" + before + bad.message + "\nDone.\n")
            << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        // The run fails: no board is written.
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
    }
}

TEST(Fento, TheScreenNeverReachesTheBoard) {
    const Bytes board = two_net_board().bytes();
    const Bytes old_output = {'o', 'l', 'd'};
    const std::string asked = "\nThe OUTFILE [/dev/stdout] exists -- overwrite? Y/[N]: YES...\n" +
                              confirm_line("GND     ") + "YES...\n";
    // The refusal comes after both answers, so the two keys are used up in these rows as well.
    const std::string refused = asked + "ERROR: OUTFILE [/dev/stdout] is the same file as [standard output]\n";
    const std::string screen_failed = "ERROR: Unable to write to standard output\n";
    struct Case {
        const char* what;
        std::string output;       // the output argument
        std::string screen_file;  // empty: a pipe
        bool screen_closed;
        std::string screen;  // what the screen shows after the banner; "-": not looked at
        std::string errors;
        int status;
        bool replaced;  // out.brd holds the cleared board; else its old bytes
    };
    // out.brd exists in each row, but only two rows name it as output; in the /dev/stdout rows it
    // is a bystander that must keep its old bytes, even where the run ends with status 0.
    const Case cases[] = {
        // The run goes on to its end, then fails: the old board stays.
        {"screen pipe closed early", "out.brd", "", true, "-", screen_failed, 1, false},
        {"/dev/stdout, the screen on a file", "/dev/stdout", "x.brd", false, refused, "", 1, false},
        {"/dev/stdout, the screen on a pipe", "/dev/stdout", "", false, refused, "", 1, false},
        // A character device takes the board as any output would.
        {"/dev/stdout, the screen on /dev/null", "/dev/stdout", "/dev/null", false, "-", "", 0, false},
        {"the screen on a file, another output", "out.brd", "x.brd", false,
         "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: YES...\n" + confirm_line("GND     ") +
             "YES...\nWorking...\n",
         "", 0, true},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", board);
        box.write("out.brd", old_output);
        box.screen_file = c.screen_file;
        box.screen_closed = c.screen_closed;
        RunResult r = box.run("FENTO", {"in.brd", c.output, "GND"}, "yy");
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.errors, c.errors) << c.what;
        if (c.screen != "-") {
            // Only the beginning is compared, as the last row's text stops at "Working..." while
            // the run prints on.
            EXPECT_EQ(r.output.substr(0, kHead.size() + c.screen.size()), kHead + c.screen) << c.what;
        }
        EXPECT_EQ(box.read("out.brd"), c.replaced ? cleared(two_net_board(), "GND").bytes() : old_output) << c.what;
        EXPECT_EQ(box.read("in.brd"), board) << c.what;
        if (c.screen_file == "x.brd") {
            // The first nine bytes serve as a mark of the board. The string is built from a range
            // and keeps any zero bytes, so the search covers all nine.
            const std::string board_start(board.begin(), board.begin() + 9);
            EXPECT_EQ(r.output.find(board_start), std::string::npos) << c.what << ": the board is on the screen";
        }
    }
}

TEST(Fento, EveryPadOfAHugeNetIsCleared) {
    // 3000 pads on one net: more than any fixed list of 2047 would hold.
    Board b;
    // 30 modules of 100 pads, each of them on GND, so no module has a pad that must stay.
    for (int m = 0; m < 30; ++m) {
        Module mod;
        for (int p = 0; p < 100; ++p) mod.pads.push_back({"1", "GND"});
        b.modules.push_back(mod);
    }
    // The last pad, the first pad and an id that is none of the net's. Finding the first two shows
    // that ids from both ends of the long list are known; the third must stay, so two asterisks
    // are expected.
    b.tracks = {{0x00, 10, 0, 0, b.net_id(29, 99)}, {0x00, 10, 0, 0, b.net_id(0, 0)}, {0x00, 10, 0, 0, 1}};
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult r = box.run("FENTO", {"in.brd", "out.brd", "GND"}, "y");
    EXPECT_NE(r.output.find("\n3000 pads found and cleared\n"), std::string::npos);
    EXPECT_NE(r.output.find("\n**\nDone.\n"), std::string::npos);
    EXPECT_EQ(box.read("out.brd"), cleared(b, "GND").bytes());
}

}  // namespace

namespace {

TEST(Fento, BoardAtTheFormatsLimits) {
    // A module section over 64 KB with the net's pads at its far end, texts of
    // 0 and 255 characters, 65,535 track records.
    Board b;
    for (int m = 0; m < 3; ++m) {
        Module mod;
        mod.pads.assign(1000, Pad{"1", m == 2 ? "FAR" : "NEAR"});
        b.modules.push_back(mod);
    }
    b.texts = {{""}, {std::string(255, 'Z')}};
    // All records refer to the last pad of the last module. Moving one of them to NEAR leaves
    // 65534 to clear, so the row of asterisks also shows that one record was passed over.
    b.tracks.assign(65535, Track{0x00, 10, 1, 2, b.net_id(2, 999)});
    b.tracks[7].net = b.net_id(0, 0);
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult r = box.run("FENTO", {"in.brd", "out.brd", "FAR"}, "y");
    EXPECT_NE(r.output.find("\n1000 pads found and cleared\n"), std::string::npos);
    EXPECT_NE(r.output.find(std::string(65534, '*') + "\nDone.\n"), std::string::npos);
    EXPECT_EQ(box.read("out.brd"), cleared(b, "FAR").bytes());
}

// Every cut of a board, flipped bytes and lying counts: each run ends with
// "Done.", status 1 after an error (the output as it was) and 0 otherwise,
// and the input is never touched.
TEST(Fento, CorruptBoardsEndCalmly) {
    const Bytes good = two_net_board().bytes();
    std::vector<Bytes> variants;
    // Every length from 0 up to one byte short of the whole board.
    for (std::size_t n = 0; n < good.size(); ++n) variants.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
    // The fixed seed gives the same damaged boards on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (int i = 0; i < 60; ++i) {
        Bytes b = good;
        // Three single-bit flips, drawn independently; two that hit the same bit cancel each
        // other.
        for (int k = 0; k < 3; ++k) b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        variants.push_back(b);
    }
    // Four words of the header, the last of them the track count, set to small values, to the
    // largest signed 16-bit number and to all ones.
    for (std::size_t field : {30, 32, 34, 36})
        for (std::uint16_t v : {0, 1, 9, 0x7FFF, 0xFFFF}) {
            Bytes b = good;
            set_word(b, field, v);
            variants.push_back(b);
        }
    Sandbox box;
    for (const Bytes& v : variants) {
        box.write("v.brd", v);
        // The sandbox is shared by all variants, so o.brd still holds the result of the last run
        // that succeeded. A failing run has to leave exactly that.
        const Bytes before = box.read("o.brd");
        RunResult r = box.run("FENTO", {"v.brd", "o.brd", "GND"}, "yy", 10);
        // Damage need not be noticed: a flipped letter in a text may still leave a readable board.
        // The screen decides which outcome applies, and the status has to agree with it.
        const bool failed = r.output.find("ERROR") != std::string::npos;
        ASSERT_EQ(r.status, failed ? 1 : 0) << "length " << v.size() << "\n" << r.errors;
        ASSERT_TRUE(r.output.ends_with("\nDone.\n")) << r.output;
        ASSERT_EQ(r.errors, "");
        ASSERT_EQ(box.read("v.brd"), v);
        if (failed) {
            ASSERT_EQ(box.read("o.brd"), before);
        } else {
            // What a readable damaged board should become is not known here, so only the size is
            // checked: emptying names can shorten a board but not lengthen it.
            ASSERT_LE(box.read("o.brd").size(), v.size());
        }
    }
}

}  // namespace
