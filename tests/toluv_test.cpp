// TOLUV end to end: the aperture list is copied and every round, rectangular
// and oblong aperture gets its enlarged mask aperture D1nn.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/frame_paths.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

// Expected output is compared as one whole string, so even a blank or a line break changed here
// makes the exact-output tests fail.
const std::string kHead = banner("OrCAD/PCB Gerber Aperture List Utility 1.10\n");
const std::string kUsage =
    "\nUsage: TOLUV <InFile> <OutFile> <MaskGuard>\n"
    " <InFile>    The Aperture list output by PCB during plotting\n"
    " <OutFile>   A new aperture list (LSC format), with added MASK apertures\n"
    " <MaskGuard> (mils) The desired size of the Solder Mask guard\n"
    "   *** NOTE: requires 3-digit D-code support by photoplotter ***\n";
// Its leading line break puts a blank line behind "Working...". The text is also expected after a
// failed write (see FramePaths), so only the exit status tells success from failure.
const std::string kDone = "\nDone. (Run YUNDRA to modify your Soldermask Gerber Files.)\n";

const std::vector<std::string> kHeader = {"OrCAD/PCB aperture list", "DEMO.PCB", "inches",
                                          "size 1, size 2, shape, code", "----"};

// A list: the five header lines, then `apertures`.
std::string aperture_list(const std::vector<std::string>& apertures) {
    // With no apertures the result is the bare header, which the random test puts in front of its
    // own text.
    std::vector<std::string> lines = kHeader;
    lines.insert(lines.end(), apertures.begin(), apertures.end());
    return dos(lines);
}

// Takes the finished number text instead of computing it from the mils, so each test states the
// expected rounding and sign itself, such as "-0.010" for a guard of -10.
std::string guard_line(const std::string& inches) {
    return "Mask Apertures will be " + inches + " larger than pads\n";
}

struct Extended {
    RunResult run;
    std::string list;
};

// Each call runs in its own sandbox, so no output of an earlier case can be taken for this one's.
// The guard is passed on as text, which lets tests give "abc" or an empty argument.
Extended extend(const std::string& input, const std::string& guard = "10") {
    Sandbox box;
    box.write("in.apr", input);
    // Braced initialisation evaluates from left to right, so the program has run before out.apr is
    // read. Keep that order if this is rewritten; function arguments would not guarantee it.
    Extended e{box.run("TOLUV", {"in.apr", "out.apr", guard}), box.read_text("out.apr")};
    EXPECT_EQ(box.read_text("in.apr"), input);
    EXPECT_EQ(e.run.errors, "");
    return e;
}

TEST(Toluv, WorkedExample) {
    Extended e = extend(aperture_list({"0.060, 0.060, C, D10", "0.050, 0.080, R, D11", "0.010, 0.010, L, D12"}));
    EXPECT_EQ(e.run.output, kHead + guard_line("0.010") + "Working...\n" + kDone);
    EXPECT_EQ(e.run.status, 0);
    // A guard of 10 mils adds 0.010 to both sizes. D10 gives three lines: itself, a D110 copy at
    // the old size, then the D110 mask at 0.070. Size 2 is written before size 1, so "0.050,
    // 0.080" becomes "0.080 0.050". The line shape of D12 gets no mask.
    EXPECT_EQ(e.list, dos({"D10  Ci 0.060 ", "D110  Ci 0.060 ", "D110  Ci 0.070 ", "D11  Re 0.080 0.050 ",
                           "D111  Re 0.090 0.060 ", "D12  Li 0.010 "}));
}

TEST(Toluv, ShapesAndTheirMaskApertures) {
    struct Case {
        std::string line;
        std::vector<std::string> out;
    };
    // Equal sizes are written once. The mask code is made by putting a 1 behind the first
    // character, not by adding 100: D14 gives D114, but D1 gives D11 and X10 gives X110. Only C, R
    // and O get a mask. The two sizes swap places rather than being sorted, as "0.020, 0.010, E"
    // giving "0.010 0.020" shows.
    const Case cases[] = {
        {"0.070, 0.070, C, D14", {"D14  Ci 0.070 ", "D114  Ci 0.080 "}},
        {"0.060, 0.060, R, D11", {"D11  Re 0.060 ", "D111  Re 0.070 "}},
        {"0.060, 0.100, O, D12", {"D12  Ov 0.100 0.060 ", "D112  Ov 0.110 0.070 "}},
        {"0.025, 0.025, L, D16", {"D16  Li 0.025 "}},
        {"0.012, 0.020, E, D17", {"D17  El 0.020 0.012 "}},
        {"0.080, 0.080, S, D15", {"D15  S  0.080 "}},      // any other letter: the letter and a blank
        {"0.080, 0.080, c, D18", {"D18  c  0.080 "}},      // letters are case-sensitive
        {"0.080, 0.080, ?, D19", {"D19  ?  0.080 "}},
        // The D110 copy comes from the code, whatever the shape.
        {"0.010, 0.010, L, D10", {"D10  Li 0.010 ", "D110  Li 0.010 "}},
        {"0.020, 0.010, E, D10", {"D10  El 0.010 0.020 ", "D110  El 0.010 0.020 "}},
        {"0.050, 0.080, R, D10", {"D10  Re 0.080 0.050 ", "D110  Re 0.080 0.050 ", "D110  Re 0.090 0.060 "}},
        {"0.060, 0.060, O, D10", {"D10  Ov 0.060 ", "D110  Ov 0.060 ", "D110  Ov 0.070 "}},
        {"0.060, 0.060, C, X10", {"X10  Ci 0.060 ", "X110  Ci 0.070 "}},  // X110 is not D110
        {"0.060, 0.060, C, D1", {"D1  Ci 0.060 ", "D11  Ci 0.070 "}},
        {"0.060, 0.060, C, D99", {"D99  Ci 0.060 ", "D199  Ci 0.070 "}},
    };
    for (const Case& c : cases) {
        // One aperture per run, so each line of the list can only stem from the case at hand.
        Extended e = extend(aperture_list({c.line}));
        EXPECT_EQ(e.list, dos(c.out)) << c.line;
        // The messages are the same for every shape: an unknown letter is copied without a
        // "Skipped line" report.
        EXPECT_EQ(e.run.output, kHead + guard_line("0.010") + "Working...\n" + kDone) << c.line;
    }
}

TEST(Toluv, MaskGuardArgument) {
    struct Case {
        std::string arg, inches, mask;  // the mask line of "0.060, 0.060, C, D20"
    };
    // The argument counts thousandths of an inch: 5 gives 0.005, and 0.060 + 0.005 = 0.065. Out of
    // range, 40000 is held as 32767, hence 32.767 + 0.060 = 32.827, and -40000 as -32768, hence
    // -32.708.
    const Case cases[] = {
        {"10", "0.010", "D120  Ci 0.070 "},
        {"0", "0.000", "D120  Ci 0.060 "},           // same size as the pad
        {"-10", "-0.010", "D120  Ci 0.050 "},        // smaller than the pad
        {"abc", "0.000", "D120  Ci 0.060 "},         // no digits gives 0
        {"", "0.000", "D120  Ci 0.060 "},
        {"  +5mils", "0.005", "D120  Ci 0.065 "},    // blanks, sign, rest ignored
        {"40000", "32.767", "D120  Ci 32.827 "},     // held in 16 bits, saturated
        {"-40000", "-32.768", "D120  Ci -32.708 "},
    };
    for (const Case& c : cases) {
        Extended e = extend(aperture_list({"0.060, 0.060, C, D20"}), c.arg);
        EXPECT_EQ(e.run.output, kHead + guard_line(c.inches) + "Working...\n" + kDone) << c.arg;
        // The pad's own line stays at 0.060 whatever the guard. Code D20 is used because D10 would
        // bring its additional D110 copy into each expected list.
        EXPECT_EQ(e.list, dos({"D20  Ci 0.060 ", c.mask})) << c.arg;
        // A guard without digits counts as 0 and is no error, so the run still succeeds.
        EXPECT_EQ(e.run.status, 0) << c.arg;
    }
}

TEST(Toluv, SizesAreSinglePrecision) {
    // Each value below prints differently when held in double precision.
    Extended e = extend(aperture_list({"0.1235, 0.0245, C, D30", "0.0025, 0.0025, L, D31",
                                       "0.06, 0.0600000001, R, D32"}),
                        "2");
    // These values lie on a half at the fourth decimal, where the stored value decides the
    // rounding. In single precision 0.0025 is held slightly below the half and prints as 0.002.
    // The mask of D30 is 0.0245 + 0.002 = 0.0265, printed as 0.026.
    EXPECT_EQ(e.list, dos({"D30  Ci 0.024 0.123 ", "D130  Ci 0.026 0.125 ", "D31  Li 0.002 ",
                           // equal once rounded to single precision: one size
                           "D32  Re 0.060 ", "D132  Re 0.062 "}));
    // The same tie after adding the guard: 0.0245 + 0.001 = 0.0255, which must print as 0.025.
    e = extend(aperture_list({"0.0245, 0.0245, O, D40"}), "1");
    EXPECT_EQ(e.list, dos({"D40  Ov 0.024 ", "D140  Ov 0.025 "}));
}

TEST(Toluv, FieldForms) {
    struct Case {
        std::string line;
        std::string out;
    };
    // Blanks and tabs before a field are optional, and numbers may lack digits on one side of the
    // point or carry an exponent. ".06" and "6e-2" are the same size, so only one is written.
    const Case cases[] = {
        {"0.060,0.060,C,D10", "D10  Ci 0.060 "},
        {"   0.060,  0.060,\tC,   D10", "D10  Ci 0.060 "},
        {"0.060, 0.060, C, D10 pads of U1", "D10  Ci 0.060 "},  // after the code: ignored
        {".06, 6e-2, C, D10", "D10  Ci 0.060 "},
        {"6., -0.5, C, D10", "D10  Ci -0.500 6.000 "},
        {"0.060, 0.060, C, D10,extra", "D10,extra  Ci 0.060 "},  // the code is its run of non-blanks
        {"0.060, 0.060, C, D1234567", "D1234567  Ci 0.060 "},    // codes of any length
    };
    for (const Case& c : cases) {
        // Guard 0 keeps the sizes unchanged, leaving only the reading of the fields under test.
        Extended e = extend(aperture_list({c.line}), "0");
        // Only the first output line is compared, as the D10 cases write more lines behind it. The
        // 2 is for CR LF: including it proves that the line ends there, with no second size
        // following. A list that is too short ends the whole test, not just this case.
        ASSERT_GE(e.list.size(), c.out.size() + 2) << c.line;
        EXPECT_EQ(e.list.substr(0, c.out.size() + 2), c.out + "\r\n") << c.line;
    }
    // The mask code grows by one character, from D1234567 to D11234567, and a guard of 0 still
    // writes the mask line.
    Extended e = extend(aperture_list({"0.060, 0.060, C, D1234567"}), "0");
    EXPECT_EQ(e.list, dos({"D1234567  Ci 0.060 ", "D11234567  Ci 0.060 "}));
}

TEST(Toluv, LinesThatAreNotAperturesWriteNothing) {
    // Lines are counted from 1, the five header lines included.
    const std::string input = aperture_list({
        "0.060, 0.060, C, D10",  // line 6
        "",                      // blank: skipped silently
        "   \t ",
        "0.070, 0.070, C,",      // line 9: no code
        "0.070 , 0.070, C, D11", // 10: a number directly followed by its comma
        "0.070, 0.070, CR, D12", // 11: one shape character
        "0.070, 0.070",          // 12
        "D13",                   // 13
        "x0.070, 0.070, C, D14", // 14
        ", 0.070, C, D15",       // 15
        "0.050, 0.050, R, D16",  // 16: after all that, a good one
    });
    Extended e = extend(input, "10");
    EXPECT_EQ(e.run.output, kHead + guard_line("0.010") + "Working...\n" +
                                "Skipped line 9: not an aperture\nSkipped line 10: not an aperture\n"
                                "Skipped line 11: not an aperture\nSkipped line 12: not an aperture\n"
                                "Skipped line 13: not an aperture\nSkipped line 14: not an aperture\n"
                                "Skipped line 15: not an aperture\n" +
                                kDone);
    // Nothing of a skipped line, and nothing carried over from an earlier one.
    EXPECT_EQ(e.list, dos({"D10  Ci 0.060 ", "D110  Ci 0.060 ", "D110  Ci 0.070 ", "D16  Re 0.050 ",
                           "D116  Re 0.060 "}));
    // Skipped lines are only reported; they do not make the run fail.
    EXPECT_EQ(e.run.status, 0);
}

TEST(Toluv, HeaderAndTextFileForms) {
    struct Case {
        const char* what;
        std::string input;
        std::string list;
    };
    // Has no final line break on purpose: each case below adds the ending it wants to test.
    const std::string apertures = "0.060, 0.060, R, D10\r\n0.070, 0.070, C, D11";
    const std::string expected = dos({"D10  Re 0.060 ", "D110  Re 0.060 ", "D110  Re 0.070 ", "D11  Ci 0.070 ",
                                      "D111  Ci 0.080 "});
    // Line feeds alone are accepted as input, but the list is still written with CR LF. In the
    // Ctrl-Z case D12 lies behind the end mark and must not appear. Its literal is split after
    // \x1A because a hex escape takes in all hex digits that follow, so the 0 of "0.080" would
    // become part of it.
    const Case cases[] = {
        {"empty file", "", ""},
        {"five header lines only", dos(kHeader), ""},
        {"four header lines", dos({"a", "b", "c", "d"}), ""},
        {"apertures in the header are skipped", dos({"0.060, 0.060, C, D20", "b", "c", "d", "e"}), ""},
        // The last line is converted even without its line break.
        {"no line break at the end", dos(kHeader) + apertures, expected},
        {"line feeds only", "1\n2\n3\n4\n5\n0.060, 0.060, R, D10\n0.070, 0.070, C, D11\n", expected},
        {"Ctrl-Z ends the list", dos(kHeader) + apertures + "\r\n\x1A" + "0.080, 0.080, C, D12\r\n", expected},
        {"very long header lines", dos({std::string(5000, 'h'), "b", "c", "d", std::string(300, '-')}) + apertures,
         expected},
        {"a very long aperture line", dos(kHeader) + "0.060, 0.060, R, D10 " + std::string(10000, 'x') +
                                          "\r\n0.070, 0.070, C, D11\r\n",
         expected},
    };
    for (const Case& c : cases) {
        Extended e = extend(c.input);
        EXPECT_EQ(e.list, c.list) << c.what;
        // A list without any aperture says so.
        const std::string warning = c.list.empty() ? "WARNING: no aperture found.\n" : "";
        // The warning stands between "Working..." and the closing text. Even an empty file or one
        // with an incomplete header gives just this warning and status 0.
        EXPECT_EQ(e.run.output, kHead + guard_line("0.010") + "Working...\n" + warning + kDone) << c.what;
        EXPECT_EQ(e.run.status, 0) << c.what;
    }
}

TEST(Toluv, FramePaths) {
    const std::string list = aperture_list({"0.060, 0.060, C, D20"});
    const std::string question = "\nThe OUTFILE [out.apr] exists -- overwrite? Y/[N]: ";
    // Given only for the case that answers y: the file must then hold exactly these bytes, with
    // nothing left of its former content.
    const Bytes written = bytes_of(dos({"D20  Ci 0.060 ", "D120  Ci 0.070 "}));
    // The messages fix the order of the steps: the overwrite question, the guard line, the
    // same-file check and opening of files, then "Working...". So a cancelled run shows no guard
    // line, even with "abc" as guard, and ends with status 0. The same-file and /dev/full cases
    // are asked the question as well, because their output already exists.
    const std::vector<FramePath> cases = {
        {"too few", {"in.apr", "out.apr"}, false, "", kUsage, 1},
        {"too many", {"in.apr", "out.apr", "10", "x"}, false, "", kUsage, 1},
        {"overwrite: Enter", {"in.apr", "out.apr", "10"}, true, "\r", question + "Cancelled.\n", 0},
        {"overwrite: n", {"in.apr", "out.apr", "abc"}, true, "n", question + "Cancelled.\n", 0},
        {"overwrite: y", {"in.apr", "out.apr", "10"}, true, "y",
         question + "YES...\n" + guard_line("0.010") + "Working...\n" + kDone, 0, written},
        {"missing input", {"none.apr", "out.apr", "10"}, false, "",
         guard_line("0.010") + "\nUnable to open InFile [none.apr]\n", 1},
        {"input is a folder", {".", "out.apr", "10"}, false, "", guard_line("0.010") + "\nUnable to open InFile [.]\n",
         1},
        {"output folder missing", {"in.apr", "nodir/out.apr", "10"}, false, "",
         guard_line("0.010") + "\nUnable to open OutFile [nodir/out.apr]\n", 1},
        {"same file", {"in.apr", "./in.apr", "10"}, false, "y",
         "\nThe OUTFILE [./in.apr] exists -- overwrite? Y/[N]: YES...\n" + guard_line("0.010") +
             "ERROR: OUTFILE [./in.apr] is the same file as [in.apr]\n",
         1},
        {"write fails", {"in.apr", "/dev/full", "10"}, false, "y",
         overwrite_question("/dev/full") + "YES...\n" + guard_line("0.010") + "Working...\nUnable to close OUTFILE...\n" +
             kDone,
         1},
    };
    check_frame_paths({"TOLUV", kHead, {{"in.apr", bytes_of(list)}}, "out.apr"}, cases);
}

TEST(Toluv, RandomListsNeverBreakIt) {
    // The fixed seed and the plain remainders below give the same inputs on each run and with each
    // standard library, so a failing round can be repeated.
    std::mt19937 rng(7);
    // Commas and line feeds are repeated to make them more frequent, and the shape letters and D
    // are included, so that some lines come close to being apertures.
    std::string alphabet = "0123456789.,,,, -+eECROLExD\t\r\n\n";
    // Added separately because a string built from a literal would end at the zero byte.
    alphabet.push_back('\0');
    for (int round = 0; round < 40; ++round) {
        std::string input;
        const int length = static_cast<int>(rng() % 3000);
        for (int i = 0; i < length; ++i) input.push_back(alphabet[rng() % alphabet.size()]);
        // Odd rounds get a proper header. In even rounds the first five random lines are used up
        // as the header.
        if (round % 2) input = aperture_list({}) + input;
        // The + 1 lets the Ctrl-Z land behind the last character too, and avoids a remainder by
        // zero when the input is empty.
        if (round % 5 == 0) input.insert(rng() % (input.size() + 1), 1, '\x1A');
        Sandbox box;
        box.write("in.apr", input);
        // The cast comes before the subtraction because rng() is unsigned: 20 - 100 would wrap to
        // a huge number instead of giving -80. The guards run from -100 to 99.
        RunResult r = box.run("TOLUV", {"in.apr", "out.apr", std::to_string(static_cast<int>(rng() % 200) - 100)});
        EXPECT_EQ(r.status, 0) << round;
        EXPECT_EQ(r.errors, "") << round;
        EXPECT_EQ(box.read_text("in.apr"), input) << round;
        const std::string list = box.read_text("out.apr");
        // Every line written is a whole aperture line ended by CR LF.
        EXPECT_TRUE(list.empty() || list.substr(list.size() - 3) == " \r\n") << round;
    }
}

}  // namespace
