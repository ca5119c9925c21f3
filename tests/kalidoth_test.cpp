// KALIDOTH end to end: two boards merged section by section, the second
// board's track nets moved with its pads.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Board Merge Utility 1.10\n");
const std::string kUsage =
    "Usage: KALIDOTH <InFile1> <InFile2> <OutFile>\n"
    " <InFile1>  First OrCADPCB board file\n"
    " <InFile2>  Second OrCADPCB board file\n"
    " <OutFile>  A new OrCADPCB board file containing all of the elements\n"
    "            of both input files\n";
const std::string kWorking = "Working...\n";
// The leading newline ends whatever was printed before it, so an error text can be placed between
// kWorking and kDone without a newline of its own. On a good run nothing stands between them and
// the newline shows as a blank line.
const std::string kDone = "\nDone.\n";

// Name, extension, top layer and fill all differ from those of board_b, so a merged header that
// took one of them from the wrong board would show up in the byte comparison.
Board board_a() {
    Board b;
    b.name = "FIRST";
    b.name_ext = ".BRD";
    b.layer_top = 1;
    b.fill = 0x11;
    Module u;
    u.outlines = 3;
    u.names = {{"U1"}, {"7400"}};
    u.pads = {{"1", "GND"}, {"2", "VCC"}};
    Module r;
    r.names = {{"R1"}};
    r.pads = {{"1", "VCC"}};
    b.modules = {u, r};
    b.texts = {{"FIRST BOARD", 0x00}, {"", 0x10}};
    b.edges = {{0, 0, 0}, {1, 1000, 0}, {1, 1000, 1000}};
    // The nets are asked for after the modules are set, since each id depends on where its pad
    // lies in this board. The tracks name pads in both modules.
    b.tracks = {{0x00, 12, 0, 0, b.net_id(0, 0)}, {0x01, 12, 10, 0, b.net_id(0, 0)}, {0x10, 25, 5, 5, b.net_id(1, 0)}};
    return b;
}

// More layers than the first board; zone and continuation points, a track
// without a net.
Board board_b() {
    Board b;
    b.name = "SECOND";
    b.name_ext = ".XYZ";
    b.layer_top = 5;
    b.fill = 0x22;
    Module c;
    c.outlines = 1;
    c.names = {{"C1"}, {"100N"}};
    c.pads = {{"1", "GND"}, {"2", "VCC"}};
    Module j;
    j.names = {{"J1"}, {"HDR"}, {"X"}};
    j.pads = {{"1", "SIG"}, {"2", "GND"}, {"3", "VCC"}};
    b.modules = {c, j};
    b.texts = {{"SECOND BOARD TEXT", 0x51}};
    b.edges = {{0, 2000, 0}, {1, 3000, 0}, {0, 5, 5}};
    // The nets cover both modules and the first, second and third pad, so a shift that is right
    // for one pad only would be noticed. The point with net 0 must stay without a net.
    b.tracks = {{0x00, 12, 0, 0, b.net_id(1, 0)},  {0x01, 12, 9, 9, b.net_id(1, 0)}, {0x58, 10, 1, 1, b.net_id(0, 0)},
                {0x59, 10, 2, 2, b.net_id(1, 1)},  {0x20, 255, -5, -5, 0},           {0x37, 6, 3, 3, b.net_id(1, 2)}};
    return b;
}

// The header word at byte 30 holds the length of the module section in 16-bit words, which is also
// the distance by which NetIds move when another board's modules are put behind it.
std::uint16_t module_words(const Board& b) { return word(b.bytes(), 30); }

// The merged board as the builder lays it out: the first board's header
// bytes, each section the first board's records followed by the second's,
// the second board's nets moved by the first board's module section.
Board merged(const Board& a, const Board& b) {
    // Starting from a copy of the first board keeps its header fields, and because the copy is
    // separate the same board can be passed for both arguments.
    Board m = a;
    m.modules.insert(m.modules.end(), b.modules.begin(), b.modules.end());
    m.texts.insert(m.texts.end(), b.texts.begin(), b.texts.end());
    m.edges.insert(m.edges.end(), b.edges.begin(), b.edges.end());
    // The length is read from a, not from m, which by now holds the modules of both boards and
    // would give too large a shift.
    const std::uint16_t shift = module_words(a);
    for (Track t : b.tracks) {
        // Net 0 means no net; adding the shift to it would tie the track to some place in the
        // module section. With limit_a as the first board every other net grows by 43,695. The sum
        // fits 16 bits as long as the merged module section does.
        if (t.net != 0) t.net = static_cast<std::uint16_t>(t.net + shift);
        m.tracks.push_back(t);
    }
    return m;
}

// With no modules the shift is zero, so a second board keeps its nets when it is merged behind
// this one. Only the header fields set here tell the two apart.
Board empty_board() {
    Board b;
    b.name = "EMPTY";
    b.layer_top = 3;
    b.fill = 0x33;
    return b;
}

TEST(Kalidoth, TheSecondBoardsNetsNameTheSamePadsInTheMergedBoard) {
    const Board a = board_a(), b = board_b();
    const Board m = merged(a, b);
    // The second board's track i sits at first + i in the merged board, and its module k becomes
    // module 2 + k. Its track 0 is on pad 0 of module 1, so it must name pad 0 of module 3. These
    // checks hold merged() against net_id() before the program runs, so a wrong shift in merged()
    // cannot pass as the expected result.
    const std::size_t first = a.tracks.size(), shifted_modules = a.modules.size();
    // Stated for the fixture: each net moves to the NetId of its pad.
    ASSERT_EQ(m.tracks[first + 0].net, m.net_id(shifted_modules + 1, 0));
    ASSERT_EQ(m.tracks[first + 2].net, m.net_id(shifted_modules + 0, 0));
    ASSERT_EQ(m.tracks[first + 3].net, m.net_id(shifted_modules + 1, 1));
    ASSERT_EQ(m.tracks[first + 4].net, 0);
    Sandbox box;
    box.write("a.brd", a.bytes());
    box.write("b.brd", b.bytes());
    // No keys are passed: this program asks for no confirmation, and out.brd does not exist yet.
    RunResult r = box.run("KALIDOTH", {"a.brd", "b.brd", "out.brd"});
    EXPECT_EQ(r.output, kHead + kWorking + kDone);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(box.read("out.brd"), m.bytes());
    EXPECT_EQ(box.read("a.brd"), a.bytes());
    EXPECT_EQ(box.read("b.brd"), b.bytes());
}

TEST(Kalidoth, MergesOfEmptyAndRepeatedBoards) {
    Board empty_then_b = board_b();  // B's records, nets unchanged, under the empty board's header bytes
    empty_then_b.name = "EMPTY";
    empty_then_b.name_ext = empty_board().name_ext;
    empty_then_b.layer_top = 3;
    empty_then_b.fill = 0x33;
    Bytes a_with_tail = board_a().bytes();
    // The file is now longer than its sections. Copying to the end of the file instead of to the
    // end of the last section would carry these three bytes into the merged board.
    a_with_tail.insert(a_with_tail.end(), {7, 7, 7});
    struct Case {
        const char* what;
        Bytes first, second;
        Bytes out;
    };
    // The order of the inputs matters even where the records are the same. With B first the top
    // layer is 5; with A first it stays 1, although B has more layers.
    const Case cases[] = {
        {"A and an empty board give A", board_a().bytes(), empty_board().bytes(), board_a().bytes()},
        {"an empty board and B", empty_board().bytes(), board_b().bytes(), empty_then_b.bytes()},
        {"two empty boards", empty_board().bytes(), empty_board().bytes(), empty_board().bytes()},
        {"B first keeps B's layers", board_b().bytes(), board_a().bytes(), merged(board_b(), board_a()).bytes()},
        {"bytes behind a board are not copied", a_with_tail, board_b().bytes(), merged(board_a(), board_b()).bytes()},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("1.brd", c.first);
        box.write("2.brd", c.second);
        RunResult r = box.run("KALIDOTH", {"1.brd", "2.brd", "out.brd"});
        EXPECT_EQ(r.output, kHead + kWorking + kDone) << c.what;
        EXPECT_EQ(box.read("out.brd"), c.out) << c.what;
    }
    // One file as both inputs.
    Sandbox box;
    box.write("a.brd", board_a().bytes());
    // Each record appears twice in the result, and the nets of the second copy are moved by the
    // board's own module section.
    RunResult r = box.run("KALIDOTH", {"a.brd", "a.brd", "out.brd"});
    EXPECT_EQ(r.output, kHead + kWorking + kDone);
    EXPECT_EQ(box.read("out.brd"), merged(board_a(), board_a()).bytes());
}

TEST(Kalidoth, FramePaths) {
    const Bytes a = board_a().bytes(), b = board_b().bytes();
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    // The overwrite question looks at the third argument and comes before any file is opened. Then
    // the first input, the second input and the output are opened in that order and the first
    // failure ends the run, so with both inputs missing only INFILE1 is named. These failures come
    // before "Working...", unlike the failed write to /dev/full, which is noticed when the file is
    // closed. An output that is also an input is refused even after a yes, and even when it is
    // spelled differently, as ./a.brd is.
    const std::vector<FramePath> cases = {
        {"too few", {"a.brd", "b.brd"}, false, "", kUsage, 1},
        {"too many", {"a.brd", "b.brd", "out.brd", "x"}, false, "", kUsage, 1},
        {"overwrite asked for the third argument: Enter", {"a.brd", "b.brd", "out.brd"}, true, "\r",
         question + "Cancelled.\n", 0},
        {"overwrite: N", {"a.brd", "b.brd", "out.brd"}, true, "N", question + "Cancelled.\n", 0},
        {"missing first input", {"none.brd", "b.brd", "out.brd"}, false, "", "ERROR: Cannot open INFILE1 [none.brd]\n", 1},
        {"both inputs missing", {"none1.brd", "none2.brd", "out.brd"}, false, "",
         "ERROR: Cannot open INFILE1 [none1.brd]\n", 1},
        {"missing second input", {"a.brd", "none.brd", "out.brd"}, false, "", "ERROR: Cannot open INFILE2 [none.brd]\n", 1},
        {"second input a folder", {"a.brd", ".", "out.brd"}, false, "", "ERROR: Cannot open INFILE2 [.]\n", 1},
        {"output folder missing", {"a.brd", "b.brd", "nodir/out.brd"}, false, "",
         "ERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        {"output is the first input", {"a.brd", "b.brd", "./a.brd"}, false, "y",
         "\nThe OUTFILE [./a.brd] exists -- overwrite? Y/[N]: YES...\nERROR: OUTFILE [./a.brd] is the same file as [a.brd]\n",
         1},
        {"output is the second input", {"a.brd", "b.brd", "b.brd"}, false, "y",
         "\nThe OUTFILE [b.brd] exists -- overwrite? Y/[N]: YES...\nERROR: OUTFILE [b.brd] is the same file as [b.brd]\n", 1},
        {"write fails", {"a.brd", "b.brd", "/dev/full"}, false, "y",
         overwrite_question("/dev/full") + "YES...\n" + kWorking + "Unable to close OutFile...\n" + kDone, 1},
    };
    check_frame_paths({"KALIDOTH", kHead, {{"a.brd", a}, {"b.brd", b}}, "out.brd"}, cases);
}

TEST(Kalidoth, BadBoardsAreReportedWithTheirCode) {
    const Bytes good_a = board_a().bytes(), good_b = board_b().bytes();
    struct Case {
        std::string what;
        Bytes first, second;
        std::string printed;
    };
    // With two empty files the first board is checked first and stops the run, so InFile2 is not
    // mentioned.
    std::vector<Case> cases = {
        {"neither a board", Bytes{}, Bytes{}, "ERROR: InFile1 is not an OrCAD/PCB v2.0x file.\nERROR CODE = 1"},
    };
    // A board that is no board's is named by its place on the command line.
    auto printed = [](const BadBoard& bad, const std::string& infile) {
        const std::string message =
            bad.stop == Stop::kHeader ? "ERROR: " + infile + " is not an OrCAD/PCB v2.0x file." : bad.message;
        return message + "\nERROR CODE = " + std::to_string(bad.code);
    };
    // Every kind of damage is tried in both places, each time beside a good board, so the place
    // named in the message can only come from the damaged one.
    for (const BadBoard& bad : bad_boards(board_a()))
        cases.push_back({std::string("first board: ") + bad.what, bad.in, good_b, printed(bad, "InFile1")});
    for (const BadBoard& bad : bad_boards(board_b()))
        cases.push_back({std::string("second board: ") + bad.what, good_a, bad.in, printed(bad, "InFile2")});
    for (const Case& c : cases) {
        Sandbox box;
        box.write("1.brd", c.first);
        box.write("2.brd", c.second);
        RunResult r = box.run("KALIDOTH", {"1.brd", "2.brd", "out.brd"});
        EXPECT_EQ(r.output, kHead + kWorking + c.printed + kDone) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        // The run fails: no board is written.
        EXPECT_FALSE(box.exists("out.brd")) << c.what;
    }
}

// Two boards whose merged counts are each exactly 65,535: module words,
// text bytes, edge points and track points.
Board limit_a() {
    Board b;
    Module m1, m2;
    m1.outlines = 1;
    m1.pads.resize(1819);
    m2.pads.resize(1818);
    b.modules = {m1, m2};  // 43,695 words
    // Each text takes 279 bytes, 24 more than its 255 characters, and 117 of them make 32,643.
    for (int i = 0; i < 117; ++i) b.texts.push_back({std::string(255, 'A'), 0x00});  // 32,643 bytes
    b.edges.resize(30000, Edge{1, 1, 1, 0});
    b.tracks.resize(30000, Track{0x01, 12, 2, 2, 0});
    // This is the last pad of the last module, so the net lies close to the end of the first
    // board's module section. It belongs to the first board and must not move.
    b.tracks[0].net = b.net_id(1, 1817);
    return b;
}

Board limit_b() {
    Board b;
    Module m;
    m.pads.resize(1818);
    b.modules = {m};  // 21,840 words
    for (int i = 0; i < 117; ++i) b.texts.push_back({std::string(255, 'B'), 0x10});
    // The shorter text takes 225 + 24 = 249 bytes and brings the section to 32,892, which with the
    // first board's 32,643 makes 65,535. The module sections add up in the same way: 43,695 +
    // 21,840 = 65,535.
    b.texts.push_back({std::string(225, 'C'), 0x10});  // 32,892 bytes
    b.edges.resize(35535, Edge{1, 3, 3, 0});
    // Odd points name a pad and even ones have no net, so moved and unmoved nets alternate. Point
    // 1817 names the last pad, whose net after the shift is near the top of the 16-bit range.
    for (int i = 0; i < 35535; ++i)
        b.tracks.push_back({0x11, 8, static_cast<std::int16_t>(i), 0, i % 2 ? b.net_id(0, static_cast<std::size_t>(i % 1818)) : std::uint16_t{0}});
    return b;
}

TEST(Kalidoth, BoardsAtTheFormatsLimits) {
    const Board a = limit_a(), b = limit_b();
    Sandbox box;
    box.write("a.brd", a.bytes());
    box.write("b.brd", b.bytes());
    RunResult r = box.run("KALIDOTH", {"a.brd", "b.brd", "out.brd"});
    EXPECT_EQ(r.output, kHead + kWorking + kDone);
    const Bytes out = box.read("out.brd");
    // These four header words hold the merged counts. Checking them by themselves shows which one
    // is off before the comparison of the whole file.
    for (std::size_t at : {30u, 32u, 34u, 36u}) EXPECT_EQ(word(out, at), 65535) << at;
    EXPECT_EQ(out, merged(a, b).bytes());

    // One more of anything would not fit a header count.
    struct Case {
        const char* what;
        Board second;
    };
    // Each copy is one step over in a single section and is still a valid board alone; only the
    // sum is too large. For tracks it is 30,000 + 35,536 = 65,536, which would become 0 in a
    // 16-bit count. The extra character fits because the last text has only 225.
    Board more_pads = b, more_text = b, more_edges = b, more_tracks = b;
    more_pads.modules[0].pads.emplace_back();
    more_text.texts.back().chars += 'C';
    more_edges.edges.emplace_back();
    more_tracks.tracks.emplace_back();
    const Case cases[] = {
        {"module section", more_pads}, {"text section", more_text}, {"edges", more_edges}, {"tracks", more_tracks}};
    for (const Case& c : cases) {
        Sandbox box2;
        box2.write("a.brd", a.bytes());
        box2.write("b.brd", c.second.bytes());
        r = box2.run("KALIDOTH", {"a.brd", "b.brd", "too.brd"});
        EXPECT_EQ(r.output, kHead + kWorking + "ERROR: The merged board would be too large.\nERROR CODE = 8" + kDone)
            << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_FALSE(box2.exists("too.brd")) << c.what;
    }
}

TEST(Kalidoth, RandomBoardsMergedKeepEveryTrackOnItsPad) {
    // Captures the four hex digits that follow "]=" in the dump and are followed by a blank.
    const std::regex pad_net_id(R"(\]=([0-9A-F]{4}) )");
    for (unsigned seed = 1; seed <= 24; ++seed) {
        // The offset keeps the two seed ranges apart, 1..24 and 501..524, so no board is merged
        // with itself.
        const Board a = random_board(seed), b = random_board(seed + 500);
        Sandbox box;
        box.write("a.brd", a.bytes());
        box.write("b.brd", b.bytes());
        RunResult r = box.run("KALIDOTH", {"a.brd", "b.brd", "out.brd"});
        ASSERT_EQ(r.output, kHead + kWorking + kDone) << seed;
        const Bytes out = box.read("out.brd");
        EXPECT_EQ(out, merged(a, b).bytes()) << seed;

        // The NetIds ORVA shows for the pads of the merged board, in file order.
        RunResult dump = box.run("ORVA", {"out.brd"});
        ASSERT_EQ(dump.status, 0) << seed;
        std::vector<std::uint16_t> shown;
        for (auto it = std::sregex_iterator(dump.output.begin(), dump.output.end(), pad_net_id); it != std::sregex_iterator();
             ++it)
            shown.push_back(static_cast<std::uint16_t>(std::stoul((*it)[1], nullptr, 16)));
        // The merged file lists the first board's pads before the second's, so this count is the
        // position in shown of the second board's first pad.
        std::size_t a_pads = 0;
        for (const Module& m : a.modules) a_pads += m.pads.size();

        // The track section is the last in the file and has 8 bytes for each point, with the net
        // in the last two. Six tracks therefore start 48 bytes before the end, and the net of
        // track 2 is at 2 * 8 + 6 = 22 from there.
        const std::size_t b_tracks_at = out.size() - 8 * b.tracks.size();
        for (std::size_t t = 0; t < b.tracks.size(); ++t) {
            const std::uint16_t net = word(out, b_tracks_at + 8 * t + 6);
            if (b.tracks[t].net == 0) {
                EXPECT_EQ(net, 0) << seed << " track " << t;
                continue;
            }
            // The pad this track of the second board named there.
            std::size_t index = a_pads, pad = 0;
            bool found = false;
            for (std::size_t m = 0; m < b.modules.size(); ++m)
                for (std::size_t p = 0; p < b.modules[m].pads.size(); ++p, ++index)
                    if (!found && b.net_id(m, p) == b.tracks[t].net) {
                        found = true;
                        pad = index;
                    }
            ASSERT_TRUE(found) << seed;
            // A dump with too few NetIds has to stop the test here, before shown is read past its
            // end.
            ASSERT_LT(pad, shown.size()) << seed;
            EXPECT_EQ(net, shown[pad]) << seed << " track " << t;
        }
    }
}

}  // namespace
