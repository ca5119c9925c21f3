// YUNDRA end to end: the mask plot selects D110 and up instead of D10 and up,
// written again as one line.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Mask Aperture Utility 1.10\n");
const std::string kUsage =
    "Usage: YUNDRA <InFile> <OutFile>\n"
    " <InFile>  An original OrCAD-generated gerber plot of a solder mask\n"
    " <OutFile> A new, 'TOLUV-compatible' solder mask plot\n"
    "   *** NOTE: requires 3-digit D-code support by photoplotter ***\n";
const std::string kRan = kHead + "Working...\n\nDone.\n";

std::string rewrite(const std::string& plot) {
    Sandbox box;
    box.write("mask.gbr", plot);
    RunResult r = box.run("YUNDRA", {"mask.gbr", "out.gbr"});
    EXPECT_EQ(r.output, kRan);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(box.read_text("mask.gbr"), plot);
    return box.read_text("out.gbr");
}

TEST(Yundra, WorkedExample) {
    EXPECT_EQ(rewrite(dos({"G54D10*", "X1200Y3400D03*", "D02*", "M02*"})), "G54D110*X01200Y03400D03*D02*M02*");
}

TEST(Yundra, CodesAndCoordinates) {
    struct Case {
        std::string plot, out;
    };
    const Case cases[] = {
        // Draw, move and flash keep their numbers; apertures are raised by 100.
        {"D01*D1*D02*D3*D9*", "D01*D01*D02*D03*D09*"},
        {"D10*D99*D100*D0010*D*", "D110*D199*D200*D110*D00*"},
        {"G54D12*", "G54D112*"},
        {"G54*D10*", "G54D110*"},              // the next block's D-code closes a lone G54
        {"G54*", "G54"},
        {"G1*G90*G70*G4*", "G01*G90*G70*G04*"},
        {"G01X1000Y2000D01*", "G01*X01000Y02000D01*"},
        {"M02*", "M02*"},
        {"M0*", "M00*"},
        {"**D10***D11*", "D110*D111*"},       // empty blocks write nothing
        {"X1200\r\nY3400D03*", "X01200Y03400D03*"},  // line breaks are skipped inside a block
        {"D\r\n1\r\n0*", "D110*"},
        {"X0Y0D03*", "X00000Y00000D03*"},
        {"X99999Y123456D03*", "X99999Y123456D03*"},
        // A signed coordinate keeps its sign (the field counts it, as "%05d" does).
        {"X-1200Y-12D03*", "X-1200Y-0012D03*"},
        {"X+1200Y-0D03*", "X01200Y00000D03*"},
        {"X-D03*", "X00000D03*"},
        // Numbers of any size are written in full.
        {"X123456789012345678901234Y-40000D03*", "X123456789012345678901234Y-40000D03*"},
        {"D99999999999999999999*", "D100000000000000000099*"},
        {"D32767*D65536*", "D32867*D65636*"},
        // A block ended by the end of the plot.
        {"G54D10*X1Y2D03", "G54D110*X00001Y00002D03*"},
    };
    for (const Case& c : cases) EXPECT_EQ(rewrite(c.plot), c.out) << c.plot;
}

TEST(Yundra, EndCodes) {
    struct Case {
        std::string plot, out;
    };
    const Case cases[] = {
        // A plot without M codes is rewritten to its end.
        {dos({"G54D10*", "X1Y1D03*"}), "G54D110*X00001Y00001D03*"},
        // M02 is written, and the rewrite goes on.
        {dos({"D10*", "M02*", "D11*", "M02*"}), "D110*M02*D111*M02*"},
        // Nothing after the M30 block is read; the rest of its own block is.
        {dos({"D10*", "M30*", "D11*", "M02*"}), "D110*M30*"},
        {"X1M30Y2D03*D11*", "X00001M30*Y00002D03*"},
        {"M030*D10*", "M30*"},
        {"M300*D10*", "M300*D110*"},
    };
    for (const Case& c : cases) EXPECT_EQ(rewrite(c.plot), c.out) << c.plot;
}

TEST(Yundra, CharactersBesideTheFiveLetters) {
    struct Case {
        std::string plot, out;
    };
    const Case cases[] = {
        // A comment's text is kept as it stands, letters and all.
        {"G04 DEMO solder mask, X and Y in mils*G54D10*", "G04 DEMO solder mask, X and Y in mils*G54D110*"},
        {"G4 D10 \r\ntext*D10*", "G04 D10 text*D110*"},
        {"G04*", "G04*"},
        {"G04 no end", "G04 no end*"},
        // Parameter blocks pass unchanged, their "*" included.
        {"%FSLAX23Y23*%\r\n%MOIN*%\r\nG54D10*", "%FSLAX23Y23*%%MOIN*%G54D110*"},
        // Definitions from D10 up are renumbered as their selections are.
        {"%ADD10C,0.060*%D10*", "%ADD110C,0.060*%D110*"},
        {"%ADD11R,0.060X0.050*ADD3C,0.01*ADD099O,0.1X0.2*%", "%ADD111R,0.060X0.050*ADD03C,0.01*ADD199O,0.1X0.2*%"},
        {"%AMADD10*1,1,0.1,0,0*%", "%AMADD10*1,1,0.1,0,0*%"},
        // Trailing zeros left out: the digits stay as written, leading zeros count.
        {"%FSTAX23Y23*%X0125Y-013D03*X1Y+00D03*", "%FSTAX23Y23*%X0125Y-013D03*X1Y00D03*"},
        {"%FSTAX23Y23*%%FSLAX23Y23*%X12Y3D03*", "%FSTAX23Y23*%%FSLAX23Y23*%X00012Y00003D03*"},
        {"%AMTARGET*\r\n1,1,0.1,0,0*%D10*", "%AMTARGET*1,1,0.1,0,0*%D110*"},
        {"%unterminated D10*", "%unterminated D10*"},
        // Blanks are dropped; other letters and characters are kept in place.
        {"G54 D10 *X 1200 Y - 3400 D03 *", "G54D110*X01200Y-3400D03*"},
        {"X12 34D03*", "X0001234D03*"},
        {"N10G01X100Y200I50J0D01*", "N10G01*X00100Y00200I50J0D01*"},
        {"d10*D10*", "d10*D110*"},
        // Coordinates whose block has no D-code still end with it.
        {"D01*X100Y200*X300Y400*", "D01*X00100Y00200*X00300Y00400*"},
        {"X100\r\n", "X00100*"},
    };
    for (const Case& c : cases) EXPECT_EQ(rewrite(c.plot), c.out) << c.plot;
}

TEST(Yundra, TextFileForms) {
    struct Case {
        const char* what;
        std::string plot, out;
    };
    const std::string comment(200000, 'c');
    const Case cases[] = {
        {"empty plot", "", ""},
        {"line feeds only", "G54D10*\nX1Y2D03*\nM02*\n", "G54D110*X00001Y00002D03*M02*"},
        {"Ctrl-Z ends the plot", "D10*\r\n\x1A" "D11*\r\n", "D110*"},
        {"bare CRs are dropped", "D1\r0*", "D110*"},
        {"a very long block", "G04" + comment + "*D10*", "G04" + comment + "*D110*"},
        {"many blocks", [] {
             std::string s;
             for (int i = 0; i < 20000; ++i) s += "X1Y1D03*\r\n";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 20000; ++i) s += "X00001Y00001D03*";
             return s;
         }()},
    };
    for (const Case& c : cases) EXPECT_EQ(rewrite(c.plot), c.out) << c.what;
}

TEST(Yundra, FramePaths) {
    const std::string plot = dos({"G54D10*", "M02*"});
    const std::string question = "\nThe OUTFILE [out.gbr] exists -- overwrite? Y/[N]: ";
    const Bytes written = bytes_of("G54D110*M02*");
    const std::vector<FramePath> cases = {
        {"too few", {"mask.gbr"}, false, "", kUsage, 1},
        {"too many", {"mask.gbr", "out.gbr", "x"}, false, "", kUsage, 1},
        {"overwrite: Enter", {"mask.gbr", "out.gbr"}, true, "\r", question + "Cancelled.\n", 0},
        {"overwrite: Esc", {"mask.gbr", "out.gbr"}, true, "\x1b", question + "Cancelled.\n", 0},
        {"overwrite: Y", {"mask.gbr", "out.gbr"}, true, "Y", question + "YES...\nWorking...\n\nDone.\n", 0, written},
        {"missing input", {"none.gbr", "out.gbr"}, false, "", "ERROR: Cannot open INFILE [none.gbr]\n", 1},
        {"output folder missing", {"mask.gbr", "nodir/out.gbr"}, false, "",
         "ERROR: Cannot open OUTFILE [nodir/out.gbr]\n", 1},
        {"same file", {"mask.gbr", "./mask.gbr"}, false, "y",
         "\nThe OUTFILE [./mask.gbr] exists -- overwrite? Y/[N]: YES...\n"
         "ERROR: OUTFILE [./mask.gbr] is the same file as [mask.gbr]\n",
         1},
        {"write fails", {"mask.gbr", "/dev/full"}, false, "y",
         overwrite_question("/dev/full") + "YES...\nWorking...\nUnable to close OUTFILE...\n\nDone.\n", 1},
    };
    check_frame_paths({"YUNDRA", kHead, {{"mask.gbr", bytes_of(plot)}}, "out.gbr"}, cases);
}

TEST(Yundra, RandomPlotsNeverBreakIt) {
    std::mt19937 rng(5);
    std::string alphabet = "DGMXY0123456789012345678**\r\n%-+. IJNd";
    alphabet.push_back('\0');
    for (int round = 0; round < 40; ++round) {
        std::string plot;
        const int length = static_cast<int>(rng() % 4000);
        for (int i = 0; i < length; ++i) plot.push_back(alphabet[rng() % alphabet.size()]);
        Sandbox box;
        box.write("mask.gbr", plot);
        RunResult r = box.run("YUNDRA", {"mask.gbr", "out.gbr"});
        EXPECT_EQ(r.output, kRan) << round;
        EXPECT_EQ(r.status, 0) << round;
        EXPECT_EQ(box.read_text("mask.gbr"), plot) << round;
        // One line: no line break is ever written.
        const std::string out = box.read_text("out.gbr");
        EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos) << round;
    }
}

}  // namespace
