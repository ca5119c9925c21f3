// ULMAS end to end: a board copied unchanged with the records of a route file
// appended behind its last track point and `track_count` corrected.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Route Import Utility 1.10\n");
const std::string kUsage =
    "Usage: ULMAS <InFile> <OutFile> <RouteFile>\n"
    " <InFile>    An OrCAD/PCB board file\n"
    " <OutFile>   The modified PCB board file, with the new routes added\n"
    " <RouteFile> File containing the routes to be added (from ZEMTA)\n";
// Ends without a line break, because the asterisks follow on the same line.
const std::string kAdding = "\n\nAdding routes to end of file... ";
// Has no line break at its end either: the program's "Done." follows directly behind the full
// stop, and the tests expect exactly that.
const std::string kTooMany = "\nERROR: The board would hold more than 65535 track points.";

// One asterisk per appended record, then the total: for 2 the line ends in "**" and "2 points
// added." follows. For 0 there are no asterisks, but both lines are still printed.
std::string added(std::size_t n) { return kAdding + std::string(n, '*') + "\n" + std::to_string(n) + " points added.\n"; }

// A small board with something in each section, including a text with an empty string, so that a
// section lost or moved while copying shows up in the byte comparison.
Board target_board() {
    Board b;
    b.fill = 0x5A;  // header bytes no program reads
    Module m;
    m.outlines = 2;
    m.names = {{"U1"}, {"7400"}};
    m.pads = {{"1", "GND"}, {"2", "VCC"}};
    Module r;
    r.names = {{"R1"}};
    r.pads = {{"1", "VCC"}};
    b.modules = {m, r};
    b.texts = {{"TARGET", 0x00}, {"", 0x10}};
    b.edges = {{0, 0, 0}, {1, 2000, 0}, {1, 2000, 2000}};
    // Three track points; ImportingABoardsOwnRoutesDoublesItsTrackSection relies on this number
    // when it expects 3 points added.
    b.tracks = {{0x00, 12, 0, 0, b.net_id(0, 0)}, {0x01, 12, 100, 0, b.net_id(0, 0)}, {0x10, 25, 5, 5, b.net_id(1, 0)}};
    return b;
}

// Route records as ZEMTA writes them, and some it never would (a net, a
// layer above the board's layers): ULMAS appends whatever it reads.
const std::vector<Track> kRoutes = {{0x00, 12, 300, 300, 0}, {0x01, 12, 400, 300, 0}, {0x19, 10, -1, -2, 0},
                                    {0xF0, 255, 32767, -32768, 0x1234}};

// Works on its own copy of the board, so callers can go on using the original. This is the
// expected result in every successful run: the old tracks first, then the routes in file order.
Board with_routes(Board b, const std::vector<Track>& routes) {
    b.tracks.insert(b.tracks.end(), routes.begin(), routes.end());
    return b;
}

// Builds the string from the whole range, so zero bytes in the records are kept. The pipe tests
// need this to feed binary data to the program's standard input.
std::string as_keys(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A module section of 65,535 words (131,070 bytes) in three blocks: a
// block's own offsets are 16-bit, so no single block is that long.
Board widest_module_section() {
    Board b;
    Module m;
    // Three blocks of 1818 pads, with one more in the first, make 5455 pads. The single outline
    // and that additional pad bring the section to exactly 65,535 words, so changing any of these
    // numbers moves it off the limit.
    m.pads.resize(1818);
    b.modules = {m, m, m};
    // Changed only after the three copies are made, so the other two blocks stay as they were.
    b.modules[0].outlines = 1;
    b.modules[0].pads.resize(1819);
    return b;
}

TEST(Ulmas, AppendsEveryCompleteRecordOfTheRouteFile) {
    struct Case {
        const char* what;
        Bytes route_file;
        std::size_t records;  // of kRoutes appended
        Bytes after_board;    // bytes behind the input's track section
    };
    // Two records of 8 bytes and 4 loose bytes, 20 in all.
    Bytes ragged = track_bytes({kRoutes[0], kRoutes[1]});
    ragged.insert(ragged.end(), {1, 2, 3, 4});
    // A remainder shorter than 8 bytes is dropped without a message or an error, even at 7 bytes,
    // one short of a record.
    const Case cases[] = {
        {"empty route file", {}, 0, {}},
        {"20 bytes: two records and a remainder", ragged, 2, {}},
        {"a net and layer 16 are carried as read", track_bytes(kRoutes), 4, {}},
        {"bytes behind the board's last track are dropped", track_bytes(kRoutes), 4, {9, 9, 9}},
        {"a remainder alone", {1, 2, 3, 4, 5, 6, 7}, 0, {}},
    };
    const Board b = target_board();
    for (const Case& c : cases) {
        Sandbox box;
        Bytes in = b.bytes();
        // These bytes lie behind the tracks that the board's count covers. If they were copied,
        // the new records would start after them and be read out of step, so the expected board
        // below leaves them out.
        in.insert(in.end(), c.after_board.begin(), c.after_board.end());
        box.write("in.brd", in);
        box.write("in.rte", c.route_file);
        RunResult r = box.run("ULMAS", {"in.brd", "out.brd", "in.rte"});
        EXPECT_EQ(r.output, kHead + "Working...\n" + added(c.records) + "Done.\n") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.errors, "") << c.what;
        // The cases use the first records of kRoutes, so its order matters: `records` must match
        // what the route file holds.
        const std::vector<Track> appended(kRoutes.begin(), kRoutes.begin() + static_cast<long>(c.records));
        // Comparing all bytes checks the copied sections, the corrected count and the new records
        // at once.
        EXPECT_EQ(box.read("out.brd"), with_routes(b, appended).bytes()) << c.what;
        // Neither input may be changed by the run.
        EXPECT_EQ(box.read("in.brd"), in) << c.what;
        EXPECT_EQ(box.read("in.rte"), c.route_file) << c.what;
    }
}

TEST(Ulmas, FramePaths) {
    const Bytes board = target_board().bytes();
    const Bytes route = track_bytes(kRoutes);
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    // The expected messages show the order: the overwrite question comes before any file is
    // opened, then the input, the output and last the route file. Esc and Enter both count as No
    // and end with status 0. Naming an input as the output is refused only after the question has
    // been answered with y.
    const std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd"}, false, "", kUsage, 1},
        {"too many", {"in.brd", "out.brd", "in.rte", "x"}, false, "", kUsage, 1},
        {"overwrite: Enter", {"in.brd", "out.brd", "in.rte"}, true, "\r", question + "Cancelled.\n", 0},
        {"overwrite: Esc", {"in.brd", "out.brd", "in.rte"}, true, "\x1b", question + "Cancelled.\n", 0},
        {"missing input", {"none.brd", "out.brd", "in.rte"}, false, "", "ERROR: Cannot open INFILE [none.brd]\n", 1},
        {"output folder missing", {"in.brd", "nodir/out.brd", "in.rte"}, false, "",
         "ERROR: Cannot open OUTFILE [nodir/out.brd]\n", 1},
        // The route file is opened after the output: the run fails and writes no board.
        {"missing route file", {"in.brd", "out.brd", "none.rte"}, false, "", "ERROR: Cannot open ROUTEFILE [none.rte]\n",
         1},
        {"overwrite Y, missing route file", {"in.brd", "out.brd", "none.rte"}, true, "y",
         question + "YES...\nERROR: Cannot open ROUTEFILE [none.rte]\n", 1},
        {"route file is a folder", {"in.brd", "out.brd", "."}, false, "", "ERROR: Cannot open ROUTEFILE [.]\n", 1},
        {"output is the input", {"in.brd", "./in.brd", "in.rte"}, false, "y",
         "\nThe OUTFILE [./in.brd] exists -- overwrite? Y/[N]: YES...\n"
         "ERROR: OUTFILE [./in.brd] is the same file as [in.brd]\n",
         1},
        {"output is the route file", {"in.brd", "in.rte", "in.rte"}, false, "y",
         "\nThe OUTFILE [in.rte] exists -- overwrite? Y/[N]: YES...\n"
         "ERROR: OUTFILE [in.rte] is the same file as [in.rte]\n",
         1},
        {"write fails", {"in.brd", "/dev/full", "in.rte"}, false, "y",
         overwrite_question("/dev/full") + "YES...\nWorking...\n" + added(4) + "Unable to close OUTFILE...\nDone.\n",
         1},
    };
    // Both inputs are supplied for each case, so a missing file is always one that the case names
    // itself.
    check_frame_paths({"ULMAS", kHead, {{"in.brd", board}, {"in.rte", route}}, "out.brd"}, cases);
}

TEST(Ulmas, BadBoardsGetNoRoutesAndStillEndWithDone) {
    for (const BadBoard& bad : bad_boards(target_board())) {
        Sandbox box;
        box.write("in.brd", bad.in);
        box.write("in.rte", track_bytes(kRoutes));
        RunResult r = box.run("ULMAS", {"in.brd", "out.brd", "in.rte"});
        // The adding text is missing from the expected output: the board is checked before the
        // first record is appended. "Done." is printed all the same, so the status has to tell the
        // failure.
        EXPECT_EQ(r.output, kHead + "Working...\n" + bad.message + "Done.\n") << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        // The run fails: no board is written.
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
    }
}

Board board_with_tracks(std::size_t n) {
    Board b = target_board();
    // Keeps the three tracks of the target board and fills up with copies of one plain point. An n
    // below 3 would cut the original tracks.
    b.tracks.resize(n, Track{0x01, 10, 1, 1, 0});
    return b;
}

TEST(Ulmas, ABoardNeverHoldsMoreThan65535TrackPoints) {
    struct Case {
        const char* what;
        std::size_t tracks, routes;
        Bytes remainder;  // behind the route records
        bool refused;
    };
    // The count is a 16-bit word. 65533 + 2 = 65535 just fits, while 65533 + 3 = 65536 would wrap
    // to 0. Loose bytes do not count, so a full board still accepts a route file holding only a
    // remainder.
    const Case cases[] = {
        {"65533 + 2 fit", 65533, 2, {}, false},
        {"65533 + 3 do not", 65533, 3, {}, true},
        {"65535 + none fit", 65535, 0, {}, false},
        {"65535 + 1 does not", 65535, 1, {}, true},
        {"a remainder is no record", 65535, 0, {1, 2, 3, 4, 5, 6, 7}, false},
    };
    for (const Case& c : cases) {
        Sandbox box;
        const Board b = board_with_tracks(c.tracks);
        const std::vector<Track> routes(kRoutes.begin(), kRoutes.begin() + static_cast<long>(c.routes));
        Bytes route_file = track_bytes(routes);
        route_file.insert(route_file.end(), c.remainder.begin(), c.remainder.end());
        box.write("in.brd", b.bytes());
        box.write("in.rte", route_file);
        RunResult r = box.run("ULMAS", {"in.brd", "out.brd", "in.rte"});
        EXPECT_EQ(r.status, c.refused ? 1 : 0) << c.what;
        if (c.refused) {
            // No adding text is expected: with an ordinary file the total is known beforehand, and
            // the run is refused before the first asterisk.
            EXPECT_EQ(r.output, kHead + "Working...\n" + kTooMany + "Done.\n") << c.what;
            EXPECT_FALSE(box.exists("out.brd")) << c.what;
        } else {
            EXPECT_EQ(r.output, kHead + "Working...\n" + added(c.routes) + "Done.\n") << c.what;
            EXPECT_EQ(box.read("out.brd"), with_routes(b, routes).bytes()) << c.what;
        }
    }
    // A file that is not a board is refused as such first.
    Sandbox box;
    Bytes not_board = board_with_tracks(65535).bytes();
    // This board breaks two rules at once: it is no valid board, and its 65535 tracks leave no
    // room for the four routes. Only the first may be reported.
    not_board[8] = 0;
    box.write("in.brd", not_board);
    box.write("in.rte", track_bytes(kRoutes));
    RunResult r = box.run("ULMAS", {"in.brd", "out.brd", "in.rte"});
    EXPECT_EQ(r.output, kHead + "Working...\nERROR: Not an OrCAD/PCB v2.0x file.Done.\n");
}

TEST(Ulmas, RouteFileReadFromAPipe) {
    // Its length cannot be told beforehand: records are appended while they
    // fit, and the run fails when more follow than 65535 points hold.
    {
        Sandbox box;
        const Board b = target_board();
        box.write("in.brd", b.bytes());
        // The third argument is fed to the program as standard input, which it opens under the
        // name /dev/stdin like any route file.
        RunResult r = box.run("ULMAS", {"in.brd", "out.brd", "/dev/stdin"}, as_keys(track_bytes(kRoutes)));
        EXPECT_EQ(r.output, kHead + "Working...\n" + added(4) + "Done.\n");
        EXPECT_EQ(box.read("out.brd"), with_routes(b, kRoutes).bytes());
    }
    {
        Sandbox box;
        const Board b = board_with_tracks(65533);
        box.write("in.brd", b.bytes());
        RunResult r = box.run("ULMAS", {"in.brd", "out.brd", "/dev/stdin"}, as_keys(track_bytes(kRoutes)));
        // Two of the four records fit (65533 + 2 = 65535), hence two asterisks. The third makes
        // the run fail, and the error text follows the adding text directly.
        EXPECT_EQ(r.output, kHead + "Working...\n" + kAdding + "**" + kTooMany + "Done.\n");
        EXPECT_EQ(r.status, 1);
        // Although two records had been accepted, no partly extended board may be left behind.
        EXPECT_FALSE(box.exists("out.brd"));
    }
}

// The track figure of ORVA's header row: 8 x track_count.
std::string orva_track_bytes(const std::string& report) {
    std::smatch m;
    // Skips past the first ruler line; the 4 is the length of the "===\n" searched for.
    const std::string header_row = report.substr(report.find("===\n") + 4);
    // Passes over 12 characters and five numbers and captures the sixth. "?" can never equal a
    // number, so a row of another form fails the caller's comparison. The row is kept in a named
    // string because the match refers to its characters.
    if (!std::regex_search(header_row, m, std::regex(R"(^.{12}  +\d+ +\d+ +\d+ +\d+ +\d+ +(\d+))"))) return "?";
    return m[1];
}

TEST(Ulmas, RoutesCarriedFromOneRandomBoardToAnother) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
        // The offset of 1000 keeps the two seeds of a pair different, so the routes come from a
        // board other than the one they are added to.
        const Board from = random_board(seed), to = random_board(seed + 1000);
        // ZEMTA's layer argument counts from 1, but the upper four bits of `ltc` count from 0. For
        // seed 6 the argument is "3" and the filter below keeps the value 2.
        const std::string layer = std::to_string(seed % 4 + 1);
        // Every third seed exports a single layer, the others export all tracks.
        const bool filtered = seed % 3 == 0;
        std::vector<Track> carried;
        for (Track t : from.tracks) {
            if (filtered && (t.ltc >> 4) != static_cast<int>(seed % 4)) continue;
            // The route file carries no nets, so the tracks arrive with net 0. The loop works on
            // copies, leaving the tracks of `from` as they are.
            t.net = 0;
            carried.push_back(t);
        }
        Sandbox box;
        box.write("from.brd", from.bytes());
        box.write("to.brd", to.bytes());
        std::vector<std::string> export_args = {"from.brd", "from.rte"};
        if (filtered) export_args.push_back(layer);
        // The import needs the file written here, so a failed export ends the test instead of
        // causing misleading failures later.
        ASSERT_EQ(box.run("ZEMTA", export_args).status, 0) << seed;
        RunResult r = box.run("ULMAS", {"to.brd", "out.brd", "from.rte"});
        EXPECT_EQ(r.output, kHead + "Working...\n" + added(carried.size()) + "Done.\n") << seed;
        const Board expected = with_routes(to, carried);
        EXPECT_EQ(box.read("out.brd"), expected.bytes()) << seed;
        // The result is a whole board for every program of the suite.
        RunResult dump = box.run("ORVA", {"out.brd"});
        EXPECT_EQ(dump.status, 0) << seed;
        EXPECT_EQ(dump.output.find("ERROR"), std::string::npos) << seed;
        EXPECT_EQ(orva_track_bytes(dump.output), std::to_string(8 * expected.tracks.size())) << seed;
        // The new board must also be readable by the exporter, which closes the circle between the
        // two programs.
        ASSERT_EQ(box.run("ZEMTA", {"out.brd", "again.rte"}).status, 0) << seed;
    }
}

TEST(Ulmas, ImportingABoardsOwnRoutesDoublesItsTrackSection) {
    const Board b = target_board();
    std::vector<Track> copy = b.tracks;
    // Only the appended copies lose their net; the three original tracks must keep theirs.
    for (Track& t : copy) t.net = 0;
    Sandbox box;
    box.write("in.brd", b.bytes());
    ASSERT_EQ(box.run("ZEMTA", {"in.brd", "in.rte"}).status, 0);
    RunResult r = box.run("ULMAS", {"in.brd", "out.brd", "in.rte"});
    EXPECT_EQ(r.output, kHead + "Working...\n" + added(3) + "Done.\n");
    EXPECT_EQ(box.read("out.brd"), with_routes(b, copy).bytes());
}

TEST(Ulmas, BoardAtTheFormatsLimits) {
    // A module section of 65,535 words and a route file of 65,535 records.
    Board b = widest_module_section();
    std::vector<Track> routes;
    // The values run through the whole range of each field: the casts keep the low bits, so i =
    // 65535 gives x = -1 and y = 1. The mask 0xF9 clears bits 1 and 2 of the first byte, turning 7
    // into 1.
    for (int i = 0; i < 65535; ++i)
        routes.push_back({static_cast<std::uint8_t>(i & 0xF9), static_cast<std::uint8_t>(i), static_cast<std::int16_t>(i),
                          static_cast<std::int16_t>(-i), 0});
    Sandbox box;
    box.write("in.brd", b.bytes());
    box.write("in.rte", track_bytes(routes));
    RunResult r = box.run("ULMAS", {"in.brd", "out.brd", "in.rte"});
    EXPECT_EQ(r.output, kHead + "Working...\n" + added(65535) + "Done.\n");
    const Bytes out = box.read("out.brd");
    // The words at bytes 30 and 36 are the length of the module section and the track count.
    // Checking them first shows which limit failed, where the comparison of the whole file below
    // would only report a difference.
    EXPECT_EQ(word(out, 30), 65535);
    EXPECT_EQ(word(out, 36), 65535);
    EXPECT_EQ(out, with_routes(b, routes).bytes());
}

}  // namespace
