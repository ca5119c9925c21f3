// boardkit gerber end to end: an aperture list and an RS-274-D plot folded
// into RS-274-X, read back by gerbv.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "boardkit/photoplot/plot_text.h"
#include "tests/support/gerbv.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

std::string lines(const std::vector<std::string>& ls) {
    std::string s;
    for (const std::string& l : ls) s += l + "\n";
    return s;
}

// Both dialects in one list: the CAD's lines (size 2 is X) after its five
// header lines, TOLUV's lines (size A is X), D110 defined twice.
const std::string kList = dos({"Aperture list", "Sizes in inches", "Size 1, Size 2, Shape, D-code", "", "-----",
                               "0.060, 0.060, C, D10", "0.050, 0.080, R, D11", "0.030, 0.040, O, D12",
                               "0.010, 0.010, L, D13", "0.040, 0.070, E, D14", "0.090, 0.090, C, D15",
                               "D110  Ci 0.060 ", "D110  Ci 0.070 ", "D111  Re 0.090 0.060 ", "  "});

// The expected body shows the one form that mixed spellings come out in: the G54 prefix, the N5
// sequence number, leading zeros, plus signs and blanks or line breaks inside a block all go. So
// X01400Y-0050D03 becomes X1400Y-50D03, and X1, a line break and 500Y1500D03 become X1500Y1500D03.
TEST(CliGerber, FoldsListAndPlotIntoRs274x) {
    const std::string plot =
        dos({"G04 fixture plot*", "G90*", "G70*", "G54D10*", "X1300Y1350D03*", "X01400Y-0050D03*", "G54D11*",
             "N5X2000Y2000D03*", "D12*", "X+500Y500D03*", "G54D14*", "X 600 Y 600 D03*", "G54D13*", "X0Y0D02*",
             "G01X1000Y0D01*", "Y1000D01*", "G54 D110*", "X1\r\n500Y1500D03*", "D111*", "X1600Y1600D03*", "D02*",
             "M02*", "G54D15*", "X1Y1D03*"});
    Sandbox box;
    box.write("list.apr", kList);
    box.write("plot.gbr", plot);
    RunResult r = box.run("boardkit", {"gerber", "--apertures", "list.apr", "plot.gbr", "-o", "out.gbr"});
    EXPECT_EQ(r.errors, "boardkit: warning: list.apr:13: D110 is defined 2 times: this last definition is taken\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "");
    // Only the apertures selected, and nothing after M02 (D15 is never selected).
    EXPECT_EQ(box.read_text("out.gbr"),
              lines({"%FSLAX23Y23*%", "%MOIN*%", "%ADD10C,0.060*%", "%ADD11R,0.080X0.050*%", "%ADD12O,0.040X0.030*%",
                     "%ADD13C,0.010*%", "%ADD14O,0.070X0.040*%", "%ADD110C,0.070*%", "%ADD111R,0.090X0.060*%",
                     "G04 fixture plot*", "D10*", "X1300Y1350D03*", "X1400Y-50D03*", "D11*", "X2000Y2000D03*", "D12*",
                     "X500Y500D03*", "D14*", "X600Y600D03*", "D13*", "X0Y0D02*", "G01X1000Y0D01*", "Y1000D01*",
                     "D110*", "X1500Y1500D03*", "D111*", "X1600Y1600D03*", "D02*", "M02*"}));
    EXPECT_EQ(box.read_text("plot.gbr"), plot);
    // What gerbv must see, in mils: F is a flash, D a draw, given by its end point. G01X1000Y0D01
    // ends at 1000,0, and Y1000D01 keeps that X, so it ends at 1000,1000. The D02 moves leave no
    // mark. D11, listed as 0.050, 0.080, shows X first as R,0.0800X0.0500.
    const std::vector<PlotMark> expected = {
        {'D', 1000, 0, "C,0.0100"},    {'D', 1000, 1000, "C,0.0100"},   {'F', 500, 500, "O,0.0400X0.0300"},
        {'F', 600, 600, "O,0.0700X0.0400"}, {'F', 1300, 1350, "C,0.0600"}, {'F', 1400, -50, "C,0.0600"},
        {'F', 1500, 1500, "C,0.0700"},  {'F', 1600, 1600, "R,0.0900X0.0600"}, {'F', 2000, 2000, "R,0.0800X0.0500"},
    };
    std::vector<PlotMark> want = expected;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(gerbv_marks(box, "out.gbr"), want);
}

// Each case selects D10 alone and has no M02, so the expected files differ just in the body and
// the loop can add the header and the closing M02* itself. A case that selects another aperture
// would need another %ADD line there.
TEST(CliGerber, NumberForms) {
    struct Case {
        const char* what;
        std::string plot;
        std::vector<std::string> body;  // between the aperture and M02
    };
    // With trailing zeros left out (%FSTA) a number is filled up on the right to the five digits
    // of 2.3: 0125 is 01250, written X1250; -013 is -01300, written Y-1300; 1 is 10000. The output
    // declares %FSLA all the same. A zero loses its minus (J-0 gives J0), D2 and D0003 become D02
    // and D03, and X8Y9 without a D code gains none.
    const Case cases[] = {
        {"leading zeros, signs, fewer digits", "D10*X00001Y-00002D03*X+12Y0D03*", {"D10*", "X1Y-2D03*", "X12Y0D03*"}},
        {"trailing zeros left out", "%FSTAX23Y23*%D10*X0125Y-013D03*X1Y0D03*",
         {"D10*", "X1250Y-1300D03*", "X10000Y0D03*"}},
        {"G54 and D on lines of their own", "G54*\r\nD10*X1Y1D03*", {"D10*", "X1Y1D03*"}},
        {"arcs keep their offsets", "D10*G75*G02X100Y0I50J-0D01*", {"D10*", "G75*", "G02X100Y0I50J0D01*"}},
        {"empty blocks and a plot without M02", "D10***X5Y5D03", {"D10*", "X5Y5D03*"}},
        {"G55 prepares nothing of its own", "D10*G55X1Y1D03*", {"D10*", "X1Y1D03*"}},
        {"minus zero, one coordinate, a D of many digits, a move without its D",
         "D10*X-000Y5D0003*Y-7D2*X6D01*D03*X8Y9*X-0Y-00012D03*",
         {"D10*", "X0Y5D03*", "Y-7D02*", "X6D01*", "D03*", "X8Y9*", "X0Y-12D03*"}},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("list.apr", kList);
        box.write("plot.gbr", c.plot);
        RunResult r = box.run("boardkit", {"gerber", "--apertures", "list.apr", "plot.gbr", "-o", "out.gbr"});
        EXPECT_EQ(r.status, 0) << c.what << r.errors;
        std::vector<std::string> all = {"%FSLAX23Y23*%", "%MOIN*%", "%ADD10C,0.060*%"};
        all.insert(all.end(), c.body.begin(), c.body.end());
        all.push_back("M02*");
        EXPECT_EQ(box.read_text("out.gbr"), lines(all)) << c.what;
        EXPECT_FALSE(gerbv_marks(box, "out.gbr").empty()) << c.what;
    }
}

// Blocks that straddle the reader's chunks, with a line break or blanks in
// some of them, come out whole.
TEST(CliGerber, LongPlots) {
    std::string plot = "D10*", body = "D10*\n";
    // The plot comes to about 2 MB, more than the 1 MiB allowed for one block, so that limit has
    // to apply to a block and not to the file. i % 9000 keeps X within the five digits of 2.3.
    for (int i = 0; i < 150000; ++i) {
        const std::string x = std::to_string(i % 9000), y = std::to_string(i % 977);
        // Where i is a multiple of 7, a line break parts X from Y and a blank stands before D03: i
        // = 7 gives X7, a break, then Y7 D03*, and must still come out as X7Y7D03*.
        plot += i % 7 == 0 ? "X" + x + "\r\nY" + y + " D03*\r\n" : "X" + x + "Y" + y + "D03*\r\n";
        body += "X" + x + "Y" + y + "D03*\n";
    }
    Sandbox box;
    box.write("list.apr", kList);
    box.write("plot.gbr", plot);
    RunResult r = box.run("boardkit", {"gerber", "--apertures", "list.apr", "plot.gbr", "-o", "out.gbr"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(box.read_text("out.gbr"), "%FSLAX23Y23*%\n%MOIN*%\n%ADD10C,0.060*%\n" + body + "M02*\n");
}

// The example chain: TOLUV extends the list, YUNDRA makes the mask plot
// select the mask apertures, boardkit gerber folds the two.
TEST(CliGerber, ExampleMaskChain) {
    Sandbox box;
    box.write("demo.apr", example_text("demo.apr"));
    box.write("demo_mask.gbr", example_text("demo_mask.gbr"));
    ASSERT_EQ(box.run("TOLUV", {"demo.apr", "mask.apr", "10"}).status, 0);
    ASSERT_EQ(box.run("YUNDRA", {"demo_mask.gbr", "mask.gbr"}).status, 0);
    RunResult r = box.run("boardkit", {"gerber", "--apertures", "mask.apr", "mask.gbr", "-o", "mask274x.gbr"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "boardkit: warning: mask.apr:3: D110 is defined 2 times: this last definition is taken\n");
    // Every flash of the CAD's plot, at its place, with the aperture 10 mils larger.
    const std::map<std::string, std::string> mask = {{"D10", "C,0.0700"}, {"D11", "R,0.0700X0.0700"},
                                                     {"D12", "O,0.0700X0.0700"}, {"D13", "R,0.0800X0.0800"},
                                                     {"D14", "C,0.0800"}, {"D15", "R,0.0900X0.0900"}};
    // The expected marks come from the CAD's own plot, not from the mask.gbr that YUNDRA wrote, so
    // the map above is keyed by the CAD's codes, D10 to D15.
    std::vector<PlotMark> want;
    std::string code;
    const std::string plot = example_text("demo_mask.gbr");
    for (std::size_t at = 0, end; (end = plot.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = plot.substr(at, end - at);
        // Takes the code out of a selection: G54D10* has 7 characters, so 3 are taken from
        // position 3, which gives D10 without the G54 and the star. It holds for the flashes that
        // follow, until the next selection.
        if (line.rfind("G54", 0) == 0) code = line.substr(3, line.size() - 4);
        if (line.find("D03") != std::string::npos) {
            // In X1300Y1350D03* the Y is at position 5, so the 4 characters after X give 1300, and
            // stol stops at the D and gives 1350. This relies on X coming first and both
            // coordinates being on the line. mask.at throws, which fails the test, if no aperture
            // of the map is selected.
            const std::size_t y = line.find('Y');
            want.push_back({'F', std::stol(line.substr(1, y - 1)), std::stol(line.substr(y + 1)), mask.at(code)});
        }
    }
    std::sort(want.begin(), want.end());
    // Pins the number of flashes: a loop that recognised none would leave want empty, and two
    // empty lists would compare equal.
    EXPECT_EQ(want.size(), 23u);
    EXPECT_EQ(gerbv_marks(box, "mask274x.gbr"), want);
}

// BELOTIM's drill plot selects D201 and up: sizes from the board or --tool.
TEST(CliGerber, DrillPlotToolSizes) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string definition;
    };
    // D201 is drill tool 1, so 1=0.04 on the command line sizes it. The definition has at least
    // three decimals, and a fourth where the size needs it: 0.04 gives 0.040, and 0.0625 stays
    // 0.0625.
    const Case cases[] = {
        {"from the board", {"--board", "demo.brd"}, "%ADD201C,0.035*%"},
        {"--tool", {"--tool", "1=0.04"}, "%ADD201C,0.040*%"},
        {"--tool wins over the board", {"--board", "demo.brd", "--tool", "1=0.0625"}, "%ADD201C,0.0625*%"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("demo.apr", example_text("demo.apr"));
        box.write("demo.brd", example_text("demo.brd"));
        box.write("demo.drl", example_text("demo.drl"));
        ASSERT_EQ(box.run("BELOTIM", {"demo.drl", "drill.gbr"}).status, 0);
        std::vector<std::string> args = {"gerber", "--apertures", "demo.apr", "drill.gbr", "-o", "out.gbr"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = box.run("boardkit", args);
        EXPECT_EQ(r.status, 0) << c.what << r.errors;
        EXPECT_EQ(r.errors, "") << c.what;
        const std::string out = box.read_text("out.gbr");
        // 23 is the fixed text around the definition: 14 characters for the format line with its
        // newline, 8 for the unit line with its own and 1 for the newline after the definition.
        // The comparison thus also asks that D201 is the first aperture defined.
        EXPECT_EQ(out.substr(0, 23 + c.definition.size()), "%FSLAX23Y23*%\n%MOIN*%\n" + c.definition + "\n")
            << c.what;
        const std::vector<PlotMark> marks = gerbv_marks(box, "out.gbr");
        EXPECT_EQ(marks.size(), 23u) << c.what;
    }
}

TEST(CliGerber, X2FileFunction) {
    Sandbox box;
    box.write("list.apr", kList);
    box.write("plot.gbr", "D10*X1Y1D03*M02*");
    RunResult r = box.run("boardkit",
                          {"gerber", "--apertures", "list.apr", "plot.gbr", "--x2", "Soldermask,Top", "-o", "out.gbr"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(box.read_text("out.gbr"), lines({"%FSLAX23Y23*%", "%MOIN*%", "%TF.FileFunction,Soldermask,Top*%",
                                               "%ADD10C,0.060*%", "D10*", "X1Y1D03*", "M02*"}));
    // gerbv 2.9 knows no X2 attributes: it names the one it skips, and draws the rest.
    RunResult g = box.run(kGerbv, {"-x", "rs274x", "-o", "back.gbr", "out.gbr"});
    EXPECT_EQ(g.status, 0);
    EXPECT_NE(g.errors.find("Unknown RS-274X extension found %TF%"), std::string::npos) << g.errors;
    // X1 in 2.3 format is 0.001 inch. gerbv writes it back with six decimals, as 0001000, so the
    // flash has kept its place.
    EXPECT_NE(box.read_text("back.gbr").find("X0001000Y0001000D03*"), std::string::npos);
}

TEST(CliGerber, ErrorsWriteNothing) {
    const std::string too_long(boardkit::kMaxPlotLine + 1, 'X');
    // An empty list or plot means that the file is not created, which is how the missing-file
    // cases are made. Status 1 goes with an exact message; status 2, for a bad option value,
    // leaves errors empty, as the loop then checks just that something was said.
    struct Case {
        const char* what;
        std::string list, plot;
        std::vector<std::string> extra;
        std::string errors;
        int status;
    };
    const std::string good = "D10*X1Y1D03*";
    // This list and the plot above fit together: the plot selects D10 and the list defines it. A
    // case that pairs one of them with a fault therefore fails for that fault alone.
    const std::string one = dos({"D10  Ci 0.060 "});
    const Case cases[] = {
        {"apertures the list lacks, each with its first line", one,
         dos({"D10*", "X1Y1D03*", "D16*", "X2Y2D03*", "D16*", "D201*", "X3Y3D03*"}), {},
         "boardkit: error: plot.gbr:3: D16 is selected but list.apr does not define it\n"
         "boardkit: error: plot.gbr:6: D201 is selected but list.apr does not define it (drill tool 1: give --tool "
         "1=SIZE or --board)\n",
         1},
        {"unknown CAD shape", dos({"1", "2", "3", "4", "5", "0.060, 0.060, X, D10"}), good, {},
         "boardkit: error: list.apr:6: unknown shape X (C, R, O, L or E)\n", 1},
        {"unknown TOLUV shape", dos({"D10  X  0.010 "}), good, {},
         "boardkit: error: list.apr:1: unknown shape \"X\" (Ci, Re, Ov, Li or El)\n", 1},
        {"a line of neither dialect after the header", dos({"1", "2", "3", "4", "5", "D10 round"}), good, {},
         "boardkit: error: list.apr:6: unknown shape \"round\" (Ci, Re, Ov, Li or El)\n", 1},
        {"a text line after the header", dos({"1", "2", "3", "4", "5", "0.060, 0.060, C, D10", "note"}), good, {},
         "boardkit: error: list.apr:7: not an aperture (\"size 1, size 2, shape, code\" or \"code shape size\")\n",
         1},
        {"a code that is no aperture", dos({"0.060, 0.060, C, D3"}), good, {},
         "boardkit: error: list.apr:1: the code D3 is not an aperture code (D10 to D9999)\n", 1},
        {"a rectangle of size zero", dos({"D10  Re 0.000 0.010 "}), good, {},
         "boardkit: error: list.apr:1: a rectangle or obround of size zero\n", 1},
        {"a list line over 1 MiB", "D10  Ci 0.060 \r\n" + too_long, good, {},
         "boardkit: error: list.apr:2: the line is longer than 1 MiB\n", 1},
        {"a block over 1 MiB", one, "D10*G04 " + too_long + "*", {},
         "boardkit: error: plot.gbr:1: the block is longer than 1 MiB\n", 1},
        {"millimetres", one, "%MOMM*%\r\n" + good, {},
         "boardkit: error: plot.gbr:1: the plot is in millimetres (%MOMM): only inches are taken\n", 1},
        {"G71", one, "D10*\r\nG71*", {},
         "boardkit: error: plot.gbr:2: G71: the plot is in millimetres, only inches are taken\n", 1},
        {"incremental", one, "G91*" + good, {}, "boardkit: error: plot.gbr:1: G91: incremental coordinates are not taken\n",
         1},
        {"another format", one, "%FSLAX24Y24*%" + good, {},
         "boardkit: error: plot.gbr:1: the format %FSLAX24Y24 is not taken (absolute inches with 3 decimals are)\n", 1},
        {"an aperture defined in the plot", one, "%ADD10C,0.01*%" + good, {},
         "boardkit: error: plot.gbr:1: the parameter %AD is not taken: the plot must be RS-274-D, its apertures in "
         "the list\n",
         1},
        {"an open parameter block", one, good + "\r\n%FSLAX23Y23*", {},
         "boardkit: error: plot.gbr:2: the parameter block is not closed by %\n", 1},
        {"a coordinate beyond 2.3", one, "D10*X100000Y1D03*", {},
         "boardkit: error: plot.gbr:1: the coordinate X100000 does not fit 2.3 inches\n", 1},
        {"a coordinate of dozens of digits", one, "D10*X6434444444444444444444444Y1D03*", {},
         "boardkit: error: plot.gbr:1: the number X6434444444444444444444444Y1D03 is too long\n", 1},
        {"D04", one, "D04*", {}, "boardkit: error: plot.gbr:1: D4 is neither D01 to D03 nor an aperture (D10 to D9999)\n",
         1},
        {"a letter of no plot", one, "D10*\r\nX1Y1D03*\r\nK5*", {},
         "boardkit: error: plot.gbr:3: unexpected K in the block K5\n", 1},
        {"a missing plot", one, "", {}, "boardkit: error: cannot open plot.gbr\n", 1},
        {"a missing list", "", good, {},
         "boardkit: error: list.apr: cannot open the aperture list\n", 1},
        {"the output is an input", one, good, {"-o", "plot.gbr"},
         "boardkit: error: output plot.gbr is the input plot.gbr\n", 1},
        {"a bad --tool", one, good, {"--tool", "1=big"}, "", 2},
        {"a bad --x2", one, good, {"--x2", "Solder mask"}, "", 2},
    };
    for (const Case& c : cases) {
        Sandbox box;
        if (!c.list.empty()) box.write("list.apr", c.list);
        if (!c.plot.empty()) box.write("plot.gbr", c.plot);
        box.write("out.gbr", std::string("old"));
        std::vector<std::string> args = {"gerber", "--apertures", "list.apr", "plot.gbr", "-o", "out.gbr"};
        // An -o among the extras replaces out.gbr, which sits at index 5, so the command line
        // holds one -o. Other options go at the end.
        if (!c.extra.empty() && c.extra[0] == "-o") args[5] = c.extra[1];
        else args.insert(args.end(), c.extra.begin(), c.extra.end());
        RunResult r = box.run("boardkit", args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.errors;
        if (c.status == 1) {
            EXPECT_EQ(r.errors, c.errors) << c.what;
        } else {
            EXPECT_NE(r.errors, "") << c.what;
        }
        // A refused run must leave the old output as it was. Where the output named is plot.gbr
        // itself, the comparison of the plot below is the one that covers this.
        EXPECT_EQ(box.read_text("out.gbr"), "old") << c.what;
        if (!c.plot.empty()) {
            EXPECT_EQ(box.read_text("plot.gbr"), c.plot) << c.what;
        }
    }
}

}  // namespace
