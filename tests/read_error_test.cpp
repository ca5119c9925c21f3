// An input that cannot be read to its end (a read error, not the end of the
// file) must never pass for a whole, shorter file: its close message is
// shown, also where closes are otherwise unchecked, and the run fails with
// status 1. Reading /proc/self/mem from its start fails with an I/O error.
#include <gtest/gtest.h>

#include "tests/support/runner.h"

using namespace fixture;

namespace {

constexpr char kUnreadable[] = "/proc/self/mem";

TEST(ReadError, AnInputThatFailsToReadFailsTheRun) {
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string keys;
        std::string ending;  // the end of what the run prints
    };
    const Case cases[] = {
        {"YUNDRA", {kUnreadable, "out.gbr"}, "", "Working...\nUnable to close INFILE...\n\nDone.\n"},
        {"BELOTIM", {kUnreadable, "out.gbr"}, "", "Working...\nUnable to close INFILE...\n\nDone.\n"},
        {"TOLUV", {kUnreadable, "out.apr", "5"}, "",
         "Working...\nWARNING: no aperture found.\nUnable to close INFILE...\n\nDone. (Run YUNDRA to modify your Soldermask Gerber Files.)\n"},
        {"FENTO", {kUnreadable, "out.brd", "GND"}, "y",
         "Working...\nERROR: Not an OrCAD/PCB v2.0x file.Unable to close INFILE...\n\nDone.\n"},
        {"SOVIK", {"in.brd", "out.brd", kUnreadable}, "", "Unable to close NETLIST file...\nWorking...\n\nDone.\n"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.write("in.brd", Board{}.bytes());
        RunResult r = box.run(c.program, c.args, c.keys);
        EXPECT_TRUE(r.output.ends_with(c.ending)) << c.program << "\n" << r.output;
        EXPECT_EQ(r.status, 1) << c.program;
        EXPECT_EQ(r.errors, "") << c.program;
    }
}

}  // namespace
