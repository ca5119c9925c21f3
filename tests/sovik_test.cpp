// SOVIK end to end: modules found in the netlist by their timestamp get the
// component's reference designator as name 1 and its value as name 2.
#include <gtest/gtest.h>

#include "tests/support/netlist_repair.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Reference Repair Utility 1.10\n");
const std::string kUsage =
    "Usage: SOVIK <InFile> <OutFile> <Netlist>\n"
    " <InFile>   The OrCADPCB board file to be repaired\n"
    " <OutFile>  The repaired OrCADPCB board file\n"
    " <Netlist>  The OrCADPCB netlist containing the new reference\n"
    "            designators\n";
const Repair kSovik{"SOVIK", kHead, "\nERROR, CODE = "};

// Pads are numbered from "1" and all sit on net GND. The timestamp comes in as a std::string, so
// zero bytes inside it survive; callers that need them pass the length 8 with the literal.
Module module(const std::string& timestamp, std::vector<std::string> names, int pads = 1) {
    Module m;
    m.timestamp = timestamp;
    m.outlines = 2;
    m.fill = 0x33;
    // Expected names written out in full further down repeat 60, 50 and 0x5A, because a repair may
    // change the text alone.
    for (const std::string& n : names) m.names.push_back({n, 60, 50, 0x5A});
    for (int i = 0; i < pads; ++i) m.pads.push_back({std::to_string(i + 1), "GND"});
    return m;
}

// One module per rule of the repair; the comments give what SOVIK must do.
Board repair_board() {
    Board b;
    // The order counts: repaired_board() picks modules by their index here, so a new one belongs
    // at the end.
    b.modules = {
        module("10000001", {"U1", "OLDVALUE", "THIRD"}),       // match: names 1, 2 take the netlist's, name 3 stays
        module("10000002", {"R9"}),                            // match, one name: only name 1 changes
        module("10000003", {}),                                // match, no names: nothing changes
        module("10000004", {"C1", "100NF"}),                   // not in the netlist: unchanged
        module("abcdefgh", {"C2", "10NF"}),                    // netlist has ABCDEFGH: case counts, unchanged
        module("10000005", {"C3", "1UF"}),                     // netlist has 1000000: a prefix, unchanged
        module("10000006", {"LONGNAME", "LONGVAL"}),           // netlist token 100000067 keeps 10000006: match
        module(std::string("AB\0CDEFG", 8), {"Q1", "BC547"}),  // key ends at the zero byte: "AB"
        module(std::string(8, '\0'), {"X1", "XTAL"}),          // empty key: matches nothing, not even "("
        module("10000001", {"U7", "7404"}),                    // same timestamp as the first: same names
    };
    b.texts = {{"TEXT", 0x10}};
    b.edges = {{0, 0, 0}, {1, 100, 0}};
    b.tracks = {{0x00, 12, 0, 0, b.net_id(0, 0)}, {0x01, 12, 5, 5, b.net_id(3, 0)}};
    return b;
}

// Each entry holds timestamp, module type, reference and value. The ones reading WRONG match no
// module, so that word in an output board points at a match made on a near key: 1000000 is only a
// prefix of 10000005, and ABCDEFGH differs from abcdefgh in case.
const std::string kRepairNetlist = netlist({{"99999999", "CK05", "WRONG", "WRONG"},
                                            {"10000001", "DIP14", "IC7", "7400"},
                                            {"10000002", "RC04", "R1", "10K"},
                                            {"10000003", "TESTPT", "TP1", "TP"},
                                            {"ABCDEFGH", "CK05", "WRONG", "WRONG"},
                                            {"1000000", "CK05", "WRONG", "WRONG"},
                                            {"100000067", "DIP8", "REFERENCE", "12345678"},
                                            {"AB", "TO92", "T1", "BC548"}});

// Starts from the input board and sets only the texts that must change, so modules 2 to 5 and 8
// are expected to come through as they were. Module 1 has a single name, which leaves the value
// 10K without a place.
Board repaired_board() {
    Board b = repair_board();
    b.modules[0].names[0].text = "IC7";
    b.modules[0].names[1].text = "7400";
    b.modules[1].names[0].text = "R1";
    // REFERENCE has nine characters and a name takes eight, so the last E drops off; the value
    // 12345678 just fits.
    b.modules[6].names[0].text = "REFERENC";
    b.modules[6].names[1].text = "12345678";
    b.modules[7].names[0].text = "T1";
    b.modules[7].names[1].text = "BC548";
    // Module 9 shares its timestamp with module 0: a component is not used up by its first match.
    b.modules[9].names[0].text = "IC7";
    b.modules[9].names[1].text = "7400";
    return b;
}

TEST(Sovik, RepairsNamesOneAndTwoOfMatchingModules) {
    // An empty component line adds an entry with an empty timestamp, which no module may match.
    std::string net = kRepairNetlist;
    net.insert(net.find("\r\n") + 2, " (\r\n )\r\n");
    check_repair(kSovik, repair_board().bytes(), net, repaired_board().bytes());
}

TEST(Sovik, NetlistsThatRepairNothing) {
    // In the second netlist the lone ) ends the list before 10000001 appears, a timestamp that
    // modules 0 and 9 do carry; reading on would rename them to IC7.
    check_repairs_nothing(
        kSovik, repair_board().bytes(),
        {{"only misses", netlist({{"99999999", "M", "R", "V"}, {"0000000", "M", "R", "V"}})},
         {"components after the closing )", "( { closed }\r\n)\r\n" + netlist({{"10000001", "DIP14", "IC7", "7400"}})}});
}

TEST(Sovik, ComponentsPastTheThousandthAreFound) {
    Board b;
    // The three timestamps belong to components 1, 1001 and 1500, so a table that stopped at a
    // thousand entries would leave OLD2 and OLD3 in place.
    b.modules = {module("20000001", {"OLD1", "OLD"}), module("20001001", {"OLD2", "OLD"}),
                 module("20001500", {"OLD3", "OLD"})};
    Board expected = b;
    expected.modules[0].names = {{"R1", 60, 50, 0x5A}, {"1K", 60, 50, 0x5A}};
    expected.modules[1].names = {{"R1001", 60, 50, 0x5A}, {"1K", 60, 50, 0x5A}};
    expected.modules[2].names = {{"R1500", 60, 50, 0x5A}, {"1K", 60, 50, 0x5A}};
    check_repaired_as(kSovik, b, fifteen_hundred_components(), {expected});
}

TEST(Sovik, SameTimestampTwiceInTheNetlistGivesOneComponentsNames) {
    Board b;
    b.modules = {module("30000001", {"OLD", "OLD"})};
    // Either component may win, but its two names must come together: R1 with SECOND equals
    // neither board.
    Board first = b, second = b;
    first.modules[0].names = {{"R1", 60, 50, 0x5A}, {"FIRST", 60, 50, 0x5A}};
    second.modules[0].names = {{"R9", 60, 50, 0x5A}, {"SECOND", 60, 50, 0x5A}};
    check_repaired_as(kSovik, b,
                      {{"30000001", "M", "R1", "FIRST"}, {"30000002", "M", "R2", "X"}, {"30000001", "M", "R9", "SECOND"}},
                      {first, second});
}

// Random boards against random netlists; a near miss is one character short
// or long.
TEST(Sovik, RandomBoardsAndNetlists) {
    RandomRepair rule;
    // Gives the component the module's key, the timestamp up to its first zero byte: "12345678"
    // zeroed from position 3 on becomes "123". The reference can reach nine characters, as in
    // R12345678, so the cut to eight is exercised too.
    rule.matching = [](std::size_t m, Module& module, Component& c, const Pick& pick) {
        std::string& ts = module.timestamp;
        if (pick(0, 4) == 0) std::fill(ts.begin() + pick(1, 7), ts.end(), '\0');  // zero bytes end the key
        const std::string key = ts.substr(0, ts.find('\0'));
        c = {key, std::string("M") + std::to_string(m), std::string("R") + std::to_string(pick(0, 99999999)),
             std::string(static_cast<std::size_t>(pick(1, 10)), static_cast<char>('A' + pick(0, 25)))};
        return true;
    };
    rule.near_miss = [](Component& c, const Pick&) {
        // A full key must get shorter, since a ninth character would be cut off again and still
        // match: 10000001X reads as 10000001. A shorter key can grow, so 123 becomes 123X.
        c.timestamp = c.timestamp.size() == 8 ? c.timestamp.substr(0, 7) : c.timestamp + "X";
    };
    // What each module must get: the component whose timestamp, cut to 8, is its key.
    rule.repaired = [](Module& m, const std::vector<Component>& components) {
        const std::string key = m.timestamp.substr(0, m.timestamp.find('\0'));
        // The first component in netlist order wins here. Its timestamp is cut to eight before the
        // comparison, so 100000067 finds the key 10000006, while 1000000 stays unequal to
        // 10000005.
        auto c = std::find_if(components.begin(), components.end(),
                              [&](const Component& k) { return k.timestamp.substr(0, 8) == key; });
        if (c == components.end()) return;
        if (m.names.size() >= 1) m.names[0].text = c->reference.substr(0, 8);
        if (m.names.size() >= 2) m.names[1].text = c->value.substr(0, 8);
    };
    check_random_repairs(kSovik, rule);
}

TEST(Sovik, FramePaths) {
    const Bytes board = repair_board().bytes();
    const std::string question = overwrite_question("out.brd");
    const Bytes written = repaired_board().bytes();
    // The question about an existing output comes before the netlist is opened, so a missing
    // netlist is reported after YES. The spelling of a path does not hide a clash: ./in.brd is
    // caught as in.brd. /dev/full opens but refuses the data, which shows up in the close message
    // and status 1.
    std::vector<FramePath> cases = {
        {"overwrite: Enter", {"in.brd", "out.brd", "n.net"}, true, "\r", question + "Cancelled.\n", 0},
        {"overwrite: Y", {"in.brd", "out.brd", "n.net"}, true, "y", question + "YES...\n" + kRepairRun, 0, written},
        {"netlist is a folder", {"in.brd", "out.brd", "."}, false, "", "ERROR: Cannot open NETLIST file [.]\n", 1},
        {"missing netlist, existing output kept", {"in.brd", "out.brd", "none.net"}, true, "Y",
         question + "YES...\nERROR: Cannot open NETLIST file [none.net]\n", 1},
        {"output is the netlist", {"in.brd", "n.net", "n.net"}, false, "y",
         overwrite_question("n.net") + "YES...\nERROR: OUTFILE [n.net] is the same file as [n.net]\n", 1},
        {"output is the input", {"in.brd", "./in.brd", "n.net"}, false, "y",
         overwrite_question("./in.brd") + "YES...\nERROR: OUTFILE [./in.brd] is the same file as [in.brd]\n", 1},
        {"write fails", {"in.brd", "/dev/full", "n.net"}, false, "y",
         overwrite_question("/dev/full") + "YES...\nWorking...\nUnable to close OUTFILE...\n\nDone.\n", 1},
    };
    for (FramePath& c : repair_frame_paths(kUsage)) cases.push_back(c);
    check_frame_paths({"SOVIK", kHead, {{"in.brd", board}, {"n.net", bytes_of(kRepairNetlist)}}, "out.brd"}, cases);
}

TEST(Sovik, BadBoardsAreReportedWithTheirCode) { check_bad_boards(kSovik, repair_board(), kRepairNetlist); }

}  // namespace
