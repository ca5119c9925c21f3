// BELOTIM end to end: an NC drill file becomes a Gerber plot of flashes,
// drill tool n selecting aperture D(200 + n).
#include <gtest/gtest.h>

#include <random>

#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB NCDRILL to Gerber Converter 1.10\n");
const std::string kUsage =
    "Usage: BELOTIM <InFile> <OutFile>\n"
    " <InFile>   An original OrCAD-generated '/L' format NCDRILL file\n"
    " <OutFile>  A Gerber (2.3) file representing the NCDRILL data\n"
    "     *** NOTE: requires 3-digit D code support by photoplotter ***\n";

// The plot: its two opening lines, `lines`, and M02.
std::string plot(const std::vector<std::string>& lines) {
    // G01* and G90* are expected even when no hole is converted, so an empty drill file is
    // compared with these two lines and M02*.
    std::vector<std::string> all = {"G01*", "G90*"};
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back("M02*");
    return dos(all);
}

// Takes the finished aperture number, not the drill tool: T1 is written here as tool("201"). One
// call stands for three plot lines, so the inner line breaks must match those dos() puts between
// entries.
std::string tool(const std::string& code) { return "G01D2*\r\nG54D" + code + "*\r\nG01D2*"; }

// The lines a run printed between "Working..." and "Done.": its warnings.
std::string warnings(const RunResult& r) {
    // The end text starts with the line break that follows the warnings. A run without any prints
    // "Working...", an empty line and "Done.", which leaves an empty string here.
    const std::string start = kHead + "Working...\n", end = "\nDone.\n";
    // The size test must pass before the subtraction below. Without it, output holding
    // "Working...\nDone.\n" would match both texts by sharing one line break, and the computed
    // length would wrap around. The text returned on failure equals no expected warning and fails
    // only_warnings() too, so the run's real output shows up in the test report.
    if (r.output.compare(0, start.size(), start) != 0 || r.output.size() < start.size() + end.size() ||
        r.output.compare(r.output.size() - end.size(), end.size(), end) != 0)
        return "not a run: " + r.output;
    return r.output.substr(start.size(), r.output.size() - start.size() - end.size());
}

// Lines of warnings only.
bool only_warnings(const std::string& lines) {
    // The body rejects a line with no line break before the step uses find() again; otherwise npos
    // + 1 would wrap to 0 and the loop would start over. Empty text passes.
    for (std::size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1)
        if (lines.compare(at, 9, "WARNING: ") != 0 || lines.find('\n', at) == std::string::npos) return false;
    return true;
}

// Runs one conversion in a fresh sandbox, where no drill.gbr exists yet and so no overwrite
// question is asked. Warnings are accepted whatever they say, because several callers feed input
// that earns one; their exact text is compared in a test of its own.
std::string convert(const std::string& drill) {
    Sandbox box;
    box.write("demo.drl", drill);
    RunResult r = box.run("BELOTIM", {"demo.drl", "drill.gbr"});
    EXPECT_TRUE(only_warnings(warnings(r))) << r.output;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    // The drill file must come through the run byte for byte unchanged.
    EXPECT_EQ(box.read_text("demo.drl"), drill);
    return box.read_text("drill.gbr");
}

// Digits are filled up with zeros on the right to five: X1 becomes 10000 and X15 becomes 15000,
// while Y stays at 20000 from the line before. In the second file M30 stops the reading, so
// neither X2 nor T2 adds anything.
TEST(Belotim, WorkedExample) {
    const std::string expected = plot({tool("201"), "X10000Y20000D03*", "X15000Y20000D03*"});
    EXPECT_EQ(convert(dos({"M72", "T1", "X1Y2", "X15"})), expected);
    EXPECT_EQ(convert(dos({"M72", "T1", "X1Y2", "X15", "M30", "X2", "T2"})), expected);
}

TEST(Belotim, Lines) {
    struct Case {
        const char* what;
        std::vector<std::string> drill;
        std::vector<std::string> out;  // between the opening lines and M02
    };
    // A flash is written once per line, after the whole line is read: X1M72Y2T3 selects D203 first
    // and then flashes at 10000, 20000. A longer number keeps its value but not its surplus
    // leading zeros: Y000001 has six digits, gets no filling, and is written as 00001. A letter
    // without digits counts as 0, so T selects D200 and a bare Y gives 00000. In X6.5Y7 the point
    // ends the line after X6, leaving Y at its former value.
    const Case cases[] = {
        {"no M72: nothing", {"T1", "X1Y2", "M30"}, {}},
        {"a tool before M72 is not remembered", {"T1", "M72", "X1Y2"}, {"X10000Y20000D03*"}},
        {"M72 counts on its own line", {"X1M72Y2T3", "X2"},
         {tool("203"), "X10000Y20000D03*", "X20000Y20000D03*"}},
        {"M072 is M72", {"M072", "T01", "X1"}, {tool("201"), "X10000Y00000D03*"}},
        {"other M codes are ignored", {"M48", "M71", "M72", "M02", "X1"}, {"X10000Y00000D03*"}},
        {"tool codes", {"M72", "T1", "T12", "T0", "T", "T99", "T800"},
         {tool("201"), tool("212"), tool("200"), tool("200"), tool("299"), tool("1000")}},
        {"coordinates lose their trailing zeros", {"M72", "X1Y0125", "X12345Y1", "X123456Y000001", "X0Y"},
         {"X10000Y01250D03*", "X12345Y10000D03*", "X123456Y00001D03*", "X00000Y00000D03*"}},
        {"only X or only Y keeps the other", {"M72", "X1Y2", "Y3", "X4"},
         {"X10000Y20000D03*", "X10000Y30000D03*", "X40000Y30000D03*"}},
        {"coordinates before M72 still move the drill", {"X1Y2", "M72", "X3"}, {"X30000Y20000D03*"}},
        {"a line without X or Y writes nothing", {"M72", "", "T1", "M71"}, {tool("201")}},
        // A minus sign negates the padded digits.
        {"signed coordinates", {"M72", "X-1Y-0125", "X+2Y-0", "X-123456"},
         {"X-10000Y-1250D03*", "X20000Y00000D03*", "X-123456Y00000D03*"}},
        {"values beyond 16 bits", {"M72", "X32768Y99999", "X123456789012345678901234"},
         {"X32768Y99999D03*", "X123456789012345678901234Y99999D03*"}},
        // Any other character ends its line, recognised letters after it too.
        {"other characters end the line",
         {"M72", "X1 Y2", "N10X3", "x4", "G81X5", "%", ";T2", "X6.5Y7", "Y8T3,X9"},
         {"X10000Y00000D03*", "X60000Y00000D03*", tool("203"), "X60000Y80000D03*"}},
        {"the M30 line is gone through, nothing after it", {"M72", "X1M30Y2", "X3"}, {"X10000Y20000D03*"}},
        {"M300 does not end it", {"M72", "M300", "X3"}, {"X30000Y00000D03*"}},
    };
    // The case without M72 and the one with X6.5 also print warnings, which convert() lets
    // through.
    for (const Case& c : cases) EXPECT_EQ(convert(dos(c.drill)), plot(c.out)) << c.what;
}

TEST(Belotim, WarningsForFilesOfAnotherFormat) {
    const std::string no_m72 = "WARNING: no M72 in the drill file: no hole was converted.\n";
    auto format = [](int line, const char* what) {
        return "WARNING: line " + std::to_string(line) + " declares another format (" + what +
               "): it is read as inches in five digits with trailing zeros left out.\n";
    };
    struct Case {
        const char* what;
        std::vector<std::string> drill;
        std::string warnings;
    };
    // The M72 warning needs both a coordinate and no M72 read anywhere before M30. An M72 after
    // the coordinates silences it, although the holes above it are not converted. When both
    // warnings come, the format one is first.
    const Case cases[] = {
        {"coordinates without M72", {"T1", "X1Y2", "M30"}, no_m72},
        {"no coordinates, no M72", {"T1", "M30"}, ""},
        {"M72 after the coordinates", {"X1", "M72"}, ""},
        {"an M72 after M30 is not read", {"X1", "M30", "M72"}, no_m72},
        {"Excellon header in millimetres", {"M48", "METRIC,TZ", "%", "M72", "T1", "X1"}, format(2, "METRIC")},
        {"trailing zeros kept", {"M48", "INCH,TZ", "%", "M72", "T1", "X1"}, format(2, "TZ")},
        {"LZ is the file's own", {"M48", "INCH,LZ", "%", "M72", "T1", "X1"}, ""},
        {"TZ inside a word is no declaration", {"M72", ";TZONE", "T1", "X1"}, ""},
        // Only the first such line is named, and both warnings may come.
        {"decimal points", {"T1", "X1.2Y0.5", "X-.5", "METRIC"}, format(2, "a decimal point") + no_m72},
        {"a decimal point outside a coordinate", {"M72", "T1", "X1", ";1.5"}, ""},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("demo.drl", dos(c.drill));
        RunResult r = box.run("BELOTIM", {"demo.drl", "drill.gbr"});
        // Compared exactly, unlike in convert(), so a missing, extra or reordered warning fails. A
        // warning leaves the exit status at 0.
        EXPECT_EQ(warnings(r), c.warnings) << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

// The drill text is given raw rather than through dos(), since line ends, the Ctrl-Z and a missing
// last line break are what is tested. The 100,001-digit Y must also survive whole into the next
// line, where X3 reuses it.
TEST(Belotim, TextFileForms) {
    struct Case {
        const char* what;
        std::string drill;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"last line without a line break", "M72\r\nT1\r\nX1", {tool("201"), "X10000Y00000D03*"}},
        {"line feeds only", "M72\nT1\nX1\n", {tool("201"), "X10000Y00000D03*"}},
        {"Ctrl-Z ends the file", "M72\r\nX1\r\n\x1A" "X2\r\n", {"X10000Y00000D03*"}},
        {"a very long line", "M72\r\nX1Y2" + std::string(100000, '0') + "\r\nX3",
         {"X10000Y2" + std::string(100000, '0') + "D03*", "X30000Y2" + std::string(100000, '0') + "D03*"}},
        {"a very long ignored line", "M72\r\n;" + std::string(100000, 'X') + "\r\nX3", {"X30000Y00000D03*"}},
    };
    for (const Case& c : cases) EXPECT_EQ(convert(c.drill), plot(c.out)) << c.what;
}

TEST(Belotim, FramePaths) {
    const std::string drill = dos({"M72", "T1", "X1Y2", "M30"});
    const std::string converted = plot({tool("201"), "X10000Y20000D03*"});
    const std::string question = "\nThe OUTFILE [drill.gbr] exists -- overwrite? Y/[N]: ";
    const Bytes written = bytes_of(converted);
    // Cancelling counts as success with status 0, while wrong arguments and files that cannot be
    // opened give 1. The path ./demo.drl is spelled differently from demo.drl, so comparing names
    // would not catch it. /dev/full opens normally and refuses the data, so the failure shows only
    // on closing: "Done." is still printed, but the status is 1.
    const std::vector<FramePath> cases = {
        {"too few", {"demo.drl"}, false, "", kUsage, 1},
        {"too many", {"demo.drl", "drill.gbr", "x"}, false, "", kUsage, 1},
        {"overwrite: Enter", {"demo.drl", "drill.gbr"}, true, "\r", question + "Cancelled.\n", 0},
        {"overwrite: no key", {"demo.drl", "drill.gbr"}, true, "", question + "Cancelled.\n", 0},
        {"overwrite: y", {"demo.drl", "drill.gbr"}, true, "y", question + "YES...\nWorking...\n\nDone.\n", 0, written},
        {"missing input", {"none.drl", "drill.gbr"}, false, "", "Cannot open INFILE [none.drl]\n", 1},
        {"output folder missing", {"demo.drl", "nodir/drill.gbr"}, false, "",
         "Cannot open OUTFILE [nodir/drill.gbr]\n", 1},
        {"same file", {"demo.drl", "./demo.drl"}, false, "y",
         "\nThe OUTFILE [./demo.drl] exists -- overwrite? Y/[N]: YES...\n"
         "ERROR: OUTFILE [./demo.drl] is the same file as [demo.drl]\n",
         1},
        {"write fails", {"demo.drl", "/dev/full"}, false, "y",
         overwrite_question("/dev/full") + "YES...\nWorking...\nUnable to close OUTFILE...\n\nDone.\n", 1},
    };
    check_frame_paths({"BELOTIM", kHead, {{"demo.drl", bytes_of(drill)}}, "drill.gbr"}, cases);
}

TEST(Belotim, RandomDrillFilesNeverBreakIt) {
    // A fixed seed makes every run of the test use the same files, so a round number in a failure
    // is enough to reproduce it.
    std::mt19937 rng(3);
    // Digits and line feeds are repeated to make numbers and short lines more frequent. The NUL is
    // appended separately because building the string from a literal would stop at it.
    std::string alphabet = "MTXY0123456789012345672\r\n\n-+ %;.x";
    alphabet.push_back('\0');
    for (int round = 0; round < 40; ++round) {
        // Odd rounds start with M72 so that their coordinates produce flashes; even rounds depend
        // on one turning up by chance and also exercise the path without it.
        std::string drill = round % 2 ? "M72\r\n" : "";
        const int length = static_cast<int>(rng() % 4000);
        for (int i = 0; i < length; ++i) drill.push_back(alphabet[rng() % alphabet.size()]);
        Sandbox box;
        box.write("demo.drl", drill);
        RunResult r = box.run("BELOTIM", {"demo.drl", "drill.gbr"});
        EXPECT_TRUE(only_warnings(warnings(r))) << round;
        EXPECT_EQ(r.status, 0) << round;
        EXPECT_EQ(box.read_text("demo.drl"), drill) << round;
        // Whole lines only: the opening lines, tool selections and flashes, M02.
        const std::string out = box.read_text("drill.gbr");
        EXPECT_EQ(out.substr(0, 12), "G01*\r\nG90*\r\n") << round;
        EXPECT_EQ(out.substr(out.size() - 6), "M02*\r\n") << round;
        std::size_t from = 0;
        for (std::size_t end = out.find("\r\n"); end != std::string::npos; end = out.find("\r\n", from)) {
            // The shortest flash has 16 characters, as in X10000Y00000D03*: two letters, two
            // numbers of five and D03*. An empty line fails every alternative, since line[0] is
            // then the terminating NUL.
            const std::string line = out.substr(from, end - from);
            EXPECT_TRUE(line == "G01*" || line == "G90*" || line == "G01D2*" || line == "M02*" ||
                        (line.rfind("G54D", 0) == 0 && line.back() == '*') ||
                        (line[0] == 'X' && line.find('Y') != std::string::npos && line.size() >= 16 &&
                         line.substr(line.size() - 4) == "D03*"))
                << round << ": " << line;
            from = end + 2;
        }
        // Holds only if the last line break is also the end of the plot, so a trailing piece of a
        // line, which the loop never looks at, is caught here.
        EXPECT_EQ(from, out.size()) << round;
    }
}

}  // namespace
