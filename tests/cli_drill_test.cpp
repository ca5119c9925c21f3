// boardkit drill end to end: the '/L' NC drill file as Excellon with tool
// sizes from the board's pads or --tool, read back by gerbv.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "boardkit/photoplot/plot_text.h"
#include "tests/support/gerbv.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

// Joins with bare line feeds and ends the last line with one too, so expected text matches the
// written Excellon byte for byte.
std::string lines(const std::vector<std::string>& ls) {
    std::string s;
    for (const std::string& l : ls) s += l + "\n";
    return s;
}

// The holes of an Excellon file as written: "X1.200Y1.350".
std::vector<std::string> holes(const std::string& excellon) {
    // A line counts once its line feed is found, so text after the last line feed is ignored. The
    // result keeps file order and duplicates, which lets its size stand for the number of holes
    // drilled.
    std::vector<std::string> h;
    for (std::size_t at = 0, end; (end = excellon.find('\n', at)) != std::string::npos; at = end + 1)
        if (excellon[at] == 'X') h.push_back(excellon.substr(at, end - at));
    return h;
}

// With no --tool given, the 0.0350 inch size has to come from the pads of demo.brd. The holes are
// then checked twice against a second program's listing of the same board: once as text, once as
// gerbv reads them.
TEST(CliDrill, ExampleHolesLandOnThePadsOrvaShows) {
    Sandbox box;
    box.write("demo.drl", example_text("demo.drl"));
    box.write("demo.brd", example_text("demo.brd"));
    RunResult r = box.run("boardkit", {"drill", "demo.drl", "--board", "demo.brd", "-o", "demo.exc"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    const std::string out = box.read_text("demo.exc");
    // The eight lines come to 50 bytes with their line feeds (4+8+11+2+4+4+4+13), so the cut ends
    // right after the first hole. A changed header needs a new count here.
    EXPECT_EQ(out.substr(0, 50), lines({"M48", "INCH,LZ", "T01C0.0350", "%", "G90", "G05", "T01", "X1.200Y1.350"}));
    // 17 bytes are the last hole line (13) and "M30" with its line feed (4).
    EXPECT_EQ(out.substr(out.size() - 17), "X2.400Y0.900\nM30\n");

    // ORVA's pad lines: "     000A8  1.200  1.350  [1   ]...".
    RunResult orva = box.run("ORVA", {"demo.brd"});
    // Keys have the same spelling as the Excellon hole lines, so a hole is matched by plain string
    // lookup.
    std::set<std::string> pads;
    for (std::size_t at = 0, end; (end = orva.output.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = orva.output.substr(at, end - at);
        // In the sample line above, x fills columns 12 to 16, y columns 19 to 23 and the bracket
        // stands at 26. The length test comes first so that line[26] exists, and the five blanks
        // and the bracket keep other output lines out.
        if (line.size() > 27 && line.compare(0, 5, "     ") == 0 && line[26] == '[')
            pads.insert("X" + line.substr(12, 5) + "Y" + line.substr(19, 5));
    }
    // The set drops repeats, so this asks for 23 distinct pad positions.
    EXPECT_EQ(pads.size(), 23u);
    const std::vector<std::string> h = holes(out);
    EXPECT_EQ(h.size(), 23u);
    for (const std::string& hole : h) EXPECT_TRUE(pads.count(hole)) << hole << " is on no pad";

    const std::vector<PlotMark> marks = gerbv_marks(box, "demo.exc");
    EXPECT_EQ(marks.size(), 23u);
    for (const PlotMark& m : marks) {
        EXPECT_EQ(m.op, 'F');
        // Apertures read back in inches: 0.0350 is a 35-mil hole.
        EXPECT_EQ(m.aperture, "C,0.0350");
        char hole[96];
        // Marks are in mils, so 1200 becomes "1.200". The split holds for coordinates from 0 up; a
        // negative one would put a second sign after the point, as -1200 % 1000 is -200.
        std::snprintf(hole, sizeof hole, "X%ld.%03ldY%ld.%03ld", m.x / 1000, m.x % 1000, m.y / 1000, m.y % 1000);
        EXPECT_TRUE(pads.count(hole)) << hole;
    }
}

// Pads drilled 35, 35 and 40 under tool 1, 28 under tool 2 (and a via), a
// pad without a drill under tool 3.
Board tool_board() {
    Board b;
    Module m;
    // The casts narrow to the board's field widths: a drill fits up to 255 mils, a coordinate
    // within 16 signed bits.
    auto pad = [](int x, int y, int drill) {
        Pad p;
        p.x = static_cast<std::int16_t>(x);
        p.y = static_cast<std::int16_t>(y);
        p.drill = static_cast<std::uint8_t>(drill);
        return p;
    };
    // The last two pads, at 4000 and 4100, serve the tie case: tool 5 finds one 35-mil and one
    // 40-mil drill there.
    m.pads = {pad(1000, 1000, 35), pad(1100, 1000, 35), pad(1200, 1000, 40), pad(2000, 2000, 28), pad(3000, 3000, 0),
              pad(4000, 1000, 35), pad(4100, 1000, 40)};
    b.modules = {m};
    return b;
}

const std::string kToolDrill =
    dos({"M72", "T1", "X01Y01", "X011", "X012", "T2", "X02Y02", "X05Y05", "T3", "X03Y03", "M30"});

TEST(CliDrill, ToolSizes) {
    // Tool 1 meets 35 mils at 1000 and 1100 and 40 mils at 1200, so 35 wins by two holes to one.
    const std::string mixed =
        "boardkit: warning: drill.drl: tool 1: its holes lie on pads drilled 35 mils (2 holes), 40 mils (1 hole); "
        "35 mils taken\n";
    // The part after the tool table, which stays the same whichever sizes the tools get.
    const std::string body = lines({"%", "G90", "G05", "T01", "X1.000Y1.000", "X1.100Y1.000", "X1.200Y1.000", "T02",
                                    "X2.000Y2.000", "X5.000Y5.000", "T03", "X3.000Y3.000", "M30"});
    struct Case {
        const char* what;
        std::string drill;
        std::vector<std::string> args;
        // Compared with the whole error output, so an empty string also forbids warnings. Giving
        // tool 1 a size thus has to silence the mixed-drill warning.
        std::string errors;
        std::string out;  // empty: nothing written
    };
    const Case cases[] = {
        {"board, with a tool given", kToolDrill, {"--board", "fixture.brd", "--tool", "3=0.02"}, mixed,
         lines({"M48", "INCH,LZ", "T01C0.0350", "T02C0.0280", "T03C0.0200"}) + body},
        {"a given size wins over the board", kToolDrill,
         {"--board", "fixture.brd", "--tool", "3=0.02", "--tool", "1=0.0395"}, "",
         lines({"M48", "INCH,LZ", "T01C0.0395", "T02C0.0280", "T03C0.0200"}) + body},
        {"every tool given, no board", kToolDrill, {"--tool", "1=0.035", "--tool", "2=0.028", "--tool", "3=0.125"},
         "", lines({"M48", "INCH,LZ", "T01C0.0350", "T02C0.0280", "T03C0.1250"}) + body},
        {"a tie takes the smaller drill", dos({"M72", "T5", "X04Y01", "X041"}), {"--board", "fixture.brd"},
         "boardkit: warning: drill.drl: tool 5: its holes lie on pads drilled 35 mils (1 hole), 40 mils (1 hole); "
         "35 mils taken\n",
         lines({"M48", "INCH,LZ", "T05C0.0350", "%", "G90", "G05", "T05", "X4.000Y1.000", "X4.100Y1.000", "M30"})},
        {"a tool on no pad", kToolDrill, {"--board", "fixture.brd"},
         mixed + "boardkit: error: drill.drl:10: tool 3 has no size: its holes lie on no pad of fixture.brd; give "
                 "it with --tool 3=SIZE\n",
         ""},
        {"no board: each missing tool named", kToolDrill, {"--tool", "2=0.028"},
         "boardkit: error: drill.drl:3: tool 1 has no size: no board is given; give it with --tool 1=SIZE\n"
         "boardkit: error: drill.drl:10: tool 3 has no size: no board is given; give it with --tool 3=SIZE\n",
         ""},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("drill.drl", c.drill);
        // The board lies in the sandbox even for cases without --board, whose messages still have
        // to say that no board is given.
        box.write("fixture.brd", tool_board().bytes());
        std::vector<std::string> args = {"drill", "drill.drl", "-o", "out.drl"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = box.run("boardkit", args);
        EXPECT_EQ(r.errors, c.errors) << c.what;
        // An empty expected output marks a failing case: status 1 and no out.drl.
        EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << c.what;
        EXPECT_EQ(box.exists("out.drl"), !c.out.empty()) << c.what;
        if (c.out.empty()) continue;
        EXPECT_EQ(box.read_text("out.drl"), c.out) << c.what;
        // The expected text supplies the count, so gerbv has to find as many holes as the file
        // lists.
        EXPECT_EQ(gerbv_marks(box, "out.drl").size(), holes(c.out).size()) << c.what;
    }
}

// Hole lines in each form a line may take, read alike whether the line
// stands whole in the part of the file read or runs across it, and a fault
// after many such parts at its own line.
TEST(CliDrill, HoleLineForms) {
    std::string many = "M72\r\nT1\r\n", many_body = "T01\n";
    for (int i = 0; i < 8000; ++i) many += "X00123Y00456\r\n", many_body += "X0.123Y0.456\n";
    struct Case {
        const char* what;
        std::string drill;
        std::string body;    // the holes written, with their tools
        std::string errors;  // not empty: the run fails with it
    };
    // A coordinate left out keeps its last value, starting from 0, and a letter without digits
    // sets 0: after X1 (10.000, 0.000), Y-25 gives 10.000, -25.000 and X+3Y gives 30.000, 0.000.
    // In the repeated run the second X1 therefore keeps Y at -99.999. A tool after a hole on the
    // same line applies to that hole, so X04T2 is drilled with T02, while X05M30 still drills its
    // hole and X06 after it is dropped.
    const Case cases[] = {
        {"one coordinate, a sign, no digits", dos({"M72", "T1", "X1", "Y-25", "X+3Y", "X", "Y-", "X99999Y-99999"}),
         lines({"T01", "X10.000Y0.000", "X10.000Y-25.000", "X30.000Y0.000", "X0.000Y0.000", "X0.000Y0.000",
                "X99.999Y-99.999"}),
         ""},
        {"the same, far from the end of the part read, then near it",
         dos({"M72", "T1", "X1", "Y-25", "X+3Y", "X", "Y-", "X99999Y-99999", "X1", "Y-25", "X+3Y", "X", "Y-",
              "X99999Y-99999"}),
         lines({"T01", "X10.000Y0.000", "X10.000Y-25.000", "X30.000Y0.000", "X0.000Y0.000", "X0.000Y0.000",
                "X99.999Y-99.999", "X10.000Y-99.999", "X10.000Y-25.000", "X30.000Y0.000", "X0.000Y0.000",
                "X0.000Y0.000", "X99.999Y-99.999"}),
         ""},
        {"a CR inside, a bare line feed, a tool and an end after a hole",
         "M72\r\nT1\r\nX01\rY02\r\nX03\nX04T2\r\nX05M30\r\nX06\r\n",
         lines({"T01", "X1.000Y2.000", "X3.000Y2.000", "T02", "X4.000Y2.000", "X5.000Y2.000"}), ""},
        {"many parts of holes, the last line without its break", many + "X1", many_body + "X10.000Y0.456\n", ""},
        {"a fault after many parts of holes", many + "X123456\r\n", "",
         "boardkit: error: drill.drl:8003: a coordinate of more than five digits (123456)\n"},
        {"eight digits", dos({"M72", "T1", "X1", "Y-12345678Y1"}), "",
         "boardkit: error: drill.drl:4: a coordinate of more than five digits (12345678)\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("drill.drl", c.drill);
        // Both tools get a size in each case, though some cases use just the first.
        RunResult r = box.run("boardkit", {"drill", "drill.drl", "--tool", "1=0.01", "--tool", "2=0.02", "-o", "out.drl"});
        EXPECT_EQ(r.errors, c.errors) << c.what;
        EXPECT_EQ(r.status, c.errors.empty() ? 0 : 1) << c.what;
        if (!c.errors.empty()) continue;
        // The tool table lists T02 only when the file drills with it, even though --tool gave it a
        // size.
        const bool second_tool = c.body.find("T02\n") != std::string::npos;
        const std::string head = lines(second_tool ? std::vector<std::string>{"M48", "INCH,LZ", "T01C0.0100", "T02C0.0200"}
                                                   : std::vector<std::string>{"M48", "INCH,LZ", "T01C0.0100"}) +
                                 lines({"%", "G90", "G05"});
        const std::string out = box.read_text("out.drl");
        // M30 closes the output even where the input has none. Comparing inside EXPECT_TRUE limits
        // a failure message to 400 characters; the long case runs to over 100 KB.
        EXPECT_TRUE(out == head + c.body + "M30\n") << c.what << ":\n" << out.substr(0, 400);
    }
}

TEST(CliDrill, ErrorsWriteNothing) {
    struct Case {
        const char* what;
        std::string drill;
        std::vector<std::string> args;
        // Empty: some message is required, but its wording is left open.
        std::string errors;
        // 2 for a malformed --tool argument, 1 for failures over the files themselves.
        int status;
    };
    // The sign is not counted among the digits, so X-123456 is reported as 123456. A tool selected
    // before M72 does not count for the holes after it. The over-long lines pass the limit by the
    // two bytes of "X1".
    const Case cases[] = {
        {"millimetres", dos({"M48", "METRIC,TZ", "%", "M72", "T1", "X1"}), {},
         "boardkit: error: drill.drl:2: the drill file declares another format (METRIC): only inches in five digits "
         "with trailing zeros left out are read\n",
         1},
        {"decimal points", dos({"M72", "T1", "X1.5Y2"}), {},
         "boardkit: error: drill.drl:3: the drill file declares another format (a decimal point): only inches in "
         "five digits with trailing zeros left out are read\n",
         1},
        {"no M72", dos({"T1", "X1Y1", "M30"}), {},
         "boardkit: error: drill.drl: no M72 in the drill file: it switches no hole on\n", 1},
        {"six digits", dos({"M72", "T1", "X-123456"}), {},
         "boardkit: error: drill.drl:3: a coordinate of more than five digits (123456)\n", 1},
        {"a hole before any tool", dos({"T1", "M72", "X1"}), {},
         "boardkit: error: drill.drl:3: a hole before any tool is selected\n", 1},
        {"tool 0", dos({"M72", "T0"}), {}, "boardkit: error: drill.drl:2: tool T0 is not T1 to T99\n", 1},
        {"tool 100", dos({"M72", "T100"}), {}, "boardkit: error: drill.drl:2: tool T100 is not T1 to T99\n", 1},
        {"a line over 1 MiB", "M72\r\nT1\r\nX1" + std::string(boardkit::kMaxPlotLine, ' '), {},
         "boardkit: error: drill.drl:3: the line is longer than 1 MiB\n", 1},
        {"a line over 1 MiB of stars", "M72\r\nT1\r\nX1" + std::string(boardkit::kMaxPlotLine, '*') + "\r\nX2\r\n", {},
         "boardkit: error: drill.drl:3: the line is longer than 1 MiB\n", 1},
        {"a missing drill file", "", {}, "boardkit: error: cannot open drill.drl\n", 1},
        {"a missing board", kToolDrill, {"--board", "none.brd"}, "", 1},
        {"not a board", kToolDrill, {"--board", "drill.drl"},
         "boardkit: error: drill.drl: Not an OrCAD/PCB v2.0x file.\n", 1},
        {"the output is the input", kToolDrill, {"--tool", "1=1", "--tool", "2=1", "--tool", "3=1", "-o", "drill.drl"},
         "boardkit: error: output drill.drl is the input drill.drl\n", 1},
        {"a --tool without its size", kToolDrill, {"--tool", "1"}, "", 2},
        {"a --tool beyond T99", kToolDrill, {"--tool", "100=0.1"}, "", 2},
        {"a --tool of size zero", kToolDrill, {"--tool", "1=0"}, "", 2},
    };
    for (const Case& c : cases) {
        Sandbox box;
        // An empty drill text stands for a file that does not exist.
        if (!c.drill.empty()) box.write("drill.drl", c.drill);
        // Old content in the output's place shows up a run that truncates or replaces the file
        // before it fails.
        box.write("out.drl", std::string("old"));
        std::vector<std::string> args = {"drill", "drill.drl"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The case that names its own output keeps it; a second -o would hide the clash with the
        // input.
        if (std::find(args.begin(), args.end(), "-o") == args.end()) args.insert(args.end(), {"-o", "out.drl"});
        RunResult r = box.run("boardkit", args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.errors;
        if (!c.errors.empty()) {
            EXPECT_EQ(r.errors, c.errors) << c.what;
        } else {
            EXPECT_NE(r.errors, "") << c.what;
        }
        EXPECT_EQ(box.read_text("out.drl"), "old") << c.what;
        if (!c.drill.empty()) {
            // Matters most where the output is the input: the drill file itself must survive the
            // refusal.
            EXPECT_EQ(box.read_text("drill.drl"), c.drill) << c.what;
        }
    }
}

}  // namespace
