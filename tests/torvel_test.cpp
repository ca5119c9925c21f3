// TORVEL end to end: modules found in the netlist by their reference
// designator (name 1) get the component's timestamp in their header.
#include <gtest/gtest.h>

#include "tests/support/netlist_repair.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Timestamp Repair Utility 1.10\n");
const std::string kUsage =
    "Usage: TORVEL <InFile> <OutFile> <Netlist>\n"
    " <InFile>   The OrCADPCB board file to be repaired\n"
    " <OutFile>  The repaired OrCADPCB board file\n"
    " <Netlist>  The OrCADPCB netlist containing the new timestamps\n";
const Repair kTorvel{"TORVEL", kHead, "\nERROR CODE = "};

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

TEST(Torvel, RepairsTheTimestampsOfMatchingModules) {
    // A component line with two tokens adds an entry with an empty reference,
    // which the module with the empty key must not match.
    std::string net = kRepairNetlist;
    net.insert(net.find("\r\n") + 2, " ( EMPTYREF DIP8\r\n )\r\n");
    check_repair(kTorvel, repair_board().bytes(), net, repaired_board().bytes());
}

TEST(Torvel, NetlistsThatRepairNothing) {
    check_repairs_nothing(
        kTorvel, repair_board().bytes(),
        {{"only misses", netlist({{"99999999", "M", "U", "V"},
                                  {"99999999", "M", "U1X", "V"},
                                  {"9", "M", "R1X", "V"},
                                  {"9", "M", "LONGREF", "V"}})},
         {"components after the closing )", "( { closed }\r\n)\r\n" + netlist({{"2F3A1B00", "DIP14", "U1", "74HC14"}})}});
}

TEST(Torvel, ComponentsPastTheThousandthAreFound) {
    Board b;
    b.modules = {module("OLD", {"R1"}), module("OLD", {"R1001"}), module("OLD", {"R1500"})};
    Board expected = b;
    expected.modules[0].timestamp = "20000001";
    expected.modules[1].timestamp = "20001001";
    expected.modules[2].timestamp = "20001500";
    check_repaired_as(kTorvel, b, fifteen_hundred_components(), {expected});
}

TEST(Torvel, SameReferenceTwiceInTheNetlistGivesOneComponentsTimestamp) {
    Board b;
    b.modules = {module("OLDSTAMP", {"R1"})};
    Board first = b, second = b;
    first.modules[0].timestamp = "FIRST001";
    second.modules[0].timestamp = "SECOND03";
    check_repaired_as(kTorvel, b,
                      {{"FIRST001", "M", "R1", "V"}, {"OTHER002", "M", "R2", "V"}, {"SECOND03", "M", "R1", "V"}},
                      {first, second});
}

// Random boards against random netlists; stamps of 1 to 9 characters; some
// names with an inner or a leading blank.
TEST(Torvel, RandomBoardsAndNetlists) {
    RandomRepair rule;
    rule.matching = [](std::size_t, Module& module, Component& c, const Pick& pick) {
        std::vector<Name>& names = module.names;
        if (names.empty()) return false;
        std::string ref = names[0].text;
        if (pick(0, 5) == 0) names[0].text = ref + " X";
        if (pick(0, 9) == 0) names[0].text = " " + ref;
        c = {std::to_string(pick(0, 999999999)).substr(0, static_cast<std::size_t>(pick(1, 9))), "M", ref, "V"};
        return true;
    };
    rule.near_miss = [](Component& c, const Pick& pick) {
        c.reference = pick(0, 1) ? c.reference + "X" : "u" + c.reference.substr(1);
    };
    // What each module must get: the stamp of the component whose reference, cut to 8, is its key.
    rule.repaired = [](Module& m, const std::vector<Component>& components) {
        if (m.names.empty()) return;
        const std::string key = m.names[0].text.substr(0, m.names[0].text.find(' ')).substr(0, 8);
        if (key.empty()) return;
        auto c = std::find_if(components.begin(), components.end(),
                              [&](const Component& k) { return k.reference.substr(0, 8) == key; });
        if (c != components.end()) m.timestamp = stamp(c->timestamp);
    };
    check_random_repairs(kTorvel, rule);
}

TEST(Torvel, FramePaths) {
    const Bytes board = repair_board().bytes();
    const std::string question = overwrite_question("out.brd");
    const Bytes written = repaired_board().bytes();
    std::vector<FramePath> cases = {
        {"overwrite: n", {"in.brd", "out.brd", "n.net"}, true, "n", question + "Cancelled.\n", 0},
        {"overwrite: Y", {"in.brd", "out.brd", "n.net"}, true, "Y", question + "YES...\n" + kRepairRun, 0, written},
        {"missing netlist, existing output kept", {"in.brd", "out.brd", "none.net"}, true, "y",
         question + "YES...\nERROR: Cannot open NETLIST file [none.net]\n", 1},
        {"output is the netlist", {"in.brd", "./n.net", "n.net"}, false, "y",
         overwrite_question("./n.net") + "YES...\nERROR: OUTFILE [./n.net] is the same file as [n.net]\n", 1},
        {"write fails", {"in.brd", "/dev/full", "n.net"}, false, "y",
         overwrite_question("/dev/full") + "YES...\nWorking...\nUnable to close OUTPUT file...\n\nDone.\n", 1},
    };
    for (FramePath& c : repair_frame_paths(kUsage)) cases.push_back(c);
    check_frame_paths({"TORVEL", kHead, {{"in.brd", board}, {"n.net", bytes_of(kRepairNetlist)}}, "out.brd"}, cases);
}

TEST(Torvel, BadBoardsAreReportedWithTheirCode) { check_bad_boards(kTorvel, repair_board(), kRepairNetlist); }

}  // namespace
