// TORVEL end to end: modules found in the netlist by their reference
// designator (name 1) get the component's timestamp in their header.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/support/bad_boards.h"
#include "tests/support/frame_paths.h"
#include "tests/support/netlist_fixture.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Timestamp Repair Utility 1.10\n");
const std::string kUsage =
    "Usage: TORVEL <InFile> <OutFile> <Netlist>\n"
    " <InFile>   The OrCADPCB board file to be repaired\n"
    " <OutFile>  The repaired OrCADPCB board file\n"
    " <Netlist>  The OrCADPCB netlist containing the new timestamps\n";
const std::string kDoneRun = "Working...\n\nDone.\n";

// The 8 header bytes a timestamp token gives: its first 8 characters, then zero bytes.
std::string stamp(const std::string& token) {
    std::string s = token.substr(0, 8);
    s.resize(8, '\0');
    return s;
}

Module module(const std::string& timestamp, std::vector<std::string> names) {
    Module m;
    m.timestamp = timestamp;
    m.outlines = 3;
    m.fill = 0x33;
    for (const std::string& n : names) m.names.push_back({n, 60, 50, 0x5A});
    m.pads = {{"1", "GND"}, {"2", "VCC"}};
    return m;
}

// One module per rule of the repair; the comments give what TORVEL must do.
Board repair_board() {
    Board b;
    b.modules = {
        module("OLDSTMP0", {"U1", "C1", "THIRD"}),  // U1 found: its timestamp; name 2 is no key
        module("OLDSTMP1", {"C1"}),                 // two characters and six blanks: C1, a 6-character stamp
        module("OLDSTMP2", {"R1 X"}),               // cut at the inner blank: R1
        module("OLDSTMP3", {" U1"}),                // leading blank: empty key, matches nothing
        module("OLDSTMP4", {}),                     // no names: no lookup
        module("OLDSTMP5", {"u1"}),                 // case counts: no u1 in the netlist
        module("OLDSTMP6", {"U1", "74HC00"}),       // U1 twice on the board: both get U1's stamp
        module("J1STAMP1", {"J1"}),                 // already holds the netlist's stamp
        module("OLDSTMP8", {"LONGREFE"}),           // netlist reference LONGREFERENCE keeps LONGREFE
        module("OLDSTMP9", {"NOSUCH"}),             // not in the netlist
    };
    b.texts = {{"TEXT", 0x10}};
    b.edges = {{0, 0, 0}, {1, 100, 0}};
    b.tracks = {{0x00, 12, 0, 0, b.net_id(0, 0)}, {0x01, 12, 5, 5, b.net_id(3, 1)}};
    return b;
}

const std::string kRepairNetlist = netlist({{"2F3A1B00", "DIP14", "U1", "74HC14"},
                                            {"ABCDEF", "CK05", "C1", "100NF"},
                                            {"11111111", "RC04", "R1", "10K"},
                                            {"J1STAMP1", "CONN4", "J1", "HDR"},
                                            {"123456789", "DIP8", "LONGREFERENCE", "X"},
                                            {"99999999", "DIP8", "U10", "X"}});

Board repaired_board() {
    Board b = repair_board();
    b.modules[0].timestamp = "2F3A1B00";
    b.modules[1].timestamp = stamp("ABCDEF");
    b.modules[2].timestamp = "11111111";
    b.modules[6].timestamp = "2F3A1B00";
    b.modules[8].timestamp = "12345678";
    return b;
}

RunResult run_torvel(Sandbox& box, const Bytes& board, const std::string& net) {
    box.write("in.brd", board);
    box.write("n.net", net);
    return box.run("TORVEL", {"in.brd", "out.brd", "n.net"});
}

TEST(Torvel, RepairsTheTimestampsOfMatchingModules) {
    Sandbox box;
    const Bytes in = repair_board().bytes();
    // A component line with two tokens adds an entry with an empty reference,
    // which the module with the empty key must not match.
    std::string net = kRepairNetlist;
    net.insert(net.find("\r\n") + 2, " ( EMPTYREF DIP8\r\n )\r\n");
    RunResult r = run_torvel(box, in, net);
    EXPECT_EQ(r.output, kHead + kDoneRun);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(box.read("out.brd"), repaired_board().bytes());
    EXPECT_EQ(box.read("in.brd"), in);
    EXPECT_EQ(box.read_text("n.net"), net);
}

TEST(Torvel, NetlistsThatRepairNothing) {
    const Bytes in = repair_board().bytes();
    struct Case {
        const char* what;
        std::string net;
    };
    const Case cases[] = {
        {"no components", "( { empty }\r\n)\r\n"},
        {"empty file", ""},
        {"only misses", netlist({{"99999999", "M", "U", "V"},
                                 {"99999999", "M", "U1X", "V"},
                                 {"9", "M", "R1X", "V"},
                                 {"9", "M", "LONGREF", "V"}})},
        {"components after the closing )", "( { closed }\r\n)\r\n" + netlist({{"2F3A1B00", "DIP14", "U1", "74HC14"}})},
    };
    for (const Case& c : cases) {
        Sandbox box;
        RunResult r = run_torvel(box, in, c.net);
        EXPECT_EQ(r.output, kHead + kDoneRun) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(box.read("out.brd"), in) << c.what;
    }
}

TEST(Torvel, ComponentsPastTheThousandthAreFound) {
    std::vector<Component> components;
    for (int i = 1; i <= 1500; ++i)
        components.push_back({std::to_string(20000000 + i), "RC04", std::string("R") + std::to_string(i), "1K"});
    Board b;
    b.modules = {module("OLD", {"R1"}), module("OLD", {"R1001"}), module("OLD", {"R1500"})};
    Sandbox box;
    RunResult r = run_torvel(box, b.bytes(), netlist(components));
    EXPECT_EQ(r.output, kHead + kDoneRun);
    Board expected = b;
    expected.modules[0].timestamp = "20000001";
    expected.modules[1].timestamp = "20001001";
    expected.modules[2].timestamp = "20001500";
    EXPECT_EQ(box.read("out.brd"), expected.bytes());
}

TEST(Torvel, SameReferenceTwiceInTheNetlistGivesOneComponentsTimestamp) {
    Board b;
    b.modules = {module("OLDSTAMP", {"R1"})};
    Sandbox box;
    RunResult r =
        run_torvel(box, b.bytes(),
                   netlist({{"FIRST001", "M", "R1", "V"}, {"OTHER002", "M", "R2", "V"}, {"SECOND03", "M", "R1", "V"}}));
    EXPECT_EQ(r.output, kHead + kDoneRun);
    Board first = b, second = b;
    first.modules[0].timestamp = "FIRST001";
    second.modules[0].timestamp = "SECOND03";
    const Bytes out = box.read("out.brd");
    EXPECT_TRUE(out == first.bytes() || out == second.bytes());
}

// Random boards against random netlists: per module a miss, a match, a
// match listed twice, or a near miss; stamps of 1 to 9 characters; some
// names with an inner or a leading blank.
TEST(Torvel, RandomBoardsAndNetlists) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        Board b = random_board(seed);
        std::vector<Component> components = {{"UNUSED01", "DIP8", "U99", "LM358"}};
        for (std::size_t m = 0; m < b.modules.size(); ++m) {
            std::vector<Name>& names = b.modules[m].names;
            if (names.empty()) continue;
            std::string ref = names[0].text;
            if (pick(0, 5) == 0) names[0].text = ref + " X";
            if (pick(0, 9) == 0) names[0].text = " " + ref;
            Component c{std::to_string(pick(0, 999999999)).substr(0, static_cast<std::size_t>(pick(1, 9))), "M", ref,
                        "V"};
            switch (pick(0, 3)) {
                case 0:
                    break;
                case 1:
                    components.push_back(c);
                    break;
                case 2:
                    components.push_back(c);
                    components.push_back(c);
                    break;
                case 3:
                    c.reference = pick(0, 1) ? ref + "X" : "u" + ref.substr(1);
                    components.push_back(c);
                    break;
            }
        }
        std::shuffle(components.begin(), components.end(), rng);
        // What each module must get: the stamp of the component whose reference, cut to 8, is its key.
        Board expected = b;
        for (Module& m : expected.modules) {
            if (m.names.empty()) continue;
            const std::string key = m.names[0].text.substr(0, m.names[0].text.find(' ')).substr(0, 8);
            if (key.empty()) continue;
            auto c = std::find_if(components.begin(), components.end(),
                                  [&](const Component& k) { return k.reference.substr(0, 8) == key; });
            if (c != components.end()) m.timestamp = stamp(c->timestamp);
        }
        Sandbox box;
        RunResult r = run_torvel(box, b.bytes(), netlist(components));
        EXPECT_EQ(r.output, kHead + kDoneRun) << seed;
        EXPECT_EQ(box.read("out.brd"), expected.bytes()) << seed;
    }
}

TEST(Torvel, FramePaths) {
    const Bytes board = repair_board().bytes();
    const std::string net = kRepairNetlist;
    const std::string question = "\nThe OUTFILE [out.brd] exists -- overwrite? Y/[N]: ";
    const Bytes written = repaired_board().bytes();
    const std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd"}, false, "", kUsage, 1},
        {"too many", {"in.brd", "out.brd", "n.net", "x"}, false, "", kUsage, 1},
        {"overwrite: n", {"in.brd", "out.brd", "n.net"}, true, "n", question + "Cancelled.\n", 0},
        {"overwrite: Y", {"in.brd", "out.brd", "n.net"}, true, "Y", question + "YES...\n" + kDoneRun, 0, written},
        {"missing netlist",
         {"in.brd", "out.brd", "none.net"},
         false,
         "",
         "ERROR: Cannot open NETLIST file [none.net]\n",
         1},
        {"missing netlist, existing output kept",
         {"in.brd", "out.brd", "none.net"},
         true,
         "y",
         question + "YES...\nERROR: Cannot open NETLIST file [none.net]\n",
         1},
        {"missing input",
         {"none.brd", "out.brd", "n.net"},
         false,
         "",
         "ERROR: Cannot open INFILE [none.brd]\n",
         1},
        {"output folder missing",
         {"in.brd", "nodir/out.brd", "n.net"},
         false,
         "",
         "ERROR: Cannot open OUTFILE [nodir/out.brd]\n",
         1},
        {"output is the netlist",
         {"in.brd", "./n.net", "n.net"},
         false,
         "y",
         "\nThe OUTFILE [./n.net] exists -- overwrite? Y/[N]: YES...\n"
         "ERROR: OUTFILE [./n.net] is the same file as [n.net]\n",
         1},
        {"write fails", {"in.brd", "/dev/full", "n.net"}, false, "y",
         overwrite_question("/dev/full") + "YES...\n" + "Working...\nUnable to close OUTPUT file...\n\nDone.\n", 1},
    };
    check_frame_paths({"TORVEL", kHead, {{"in.brd", board}, {"n.net", bytes_of(net)}}, "out.brd"}, cases);
}

TEST(Torvel, BadBoardsAreReportedWithTheirCode) {
    for (const BadBoard& bad : bad_boards(repair_board())) {
        Sandbox box;
        RunResult r = run_torvel(box, bad.in, kRepairNetlist);
        EXPECT_EQ(r.output, kHead + "Working...\n" + bad.message + "\nERROR CODE = " + std::to_string(bad.code) +
                                "\nDone.\n")
            << bad.what;
        EXPECT_EQ(r.status, 1) << bad.what;
        // The run fails: no board is written.
        EXPECT_FALSE(box.exists("out.brd")) << bad.what;
    }
}

}  // namespace
