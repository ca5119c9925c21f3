// The text readers and the allocation failures under a memory limit: an
// endless line in an aperture list, a plot, a drill file or a netlist is cut
// at its length limit and reported with its line number, and memory that
// runs out ends the run with its message. Either way the run ends with
// status 1, the old output stays byte for byte and no temporary file is
// left. Under AddressSanitizer no run can start in a limited address space:
// there the endless lines are read without a limit, and the allocation
// failures are skipped.
#include <gtest/gtest.h>

#include "tests/support/board_builder.h"
#include "tests/support/frame_paths.h"
#include "tests/support/netlist_fixture.h"
#include "tests/support/runner.h"
#include "tests/support/sanitizer.h"

using namespace fixture;

namespace {

const std::string kToluvHead = banner("OrCAD/PCB Gerber Aperture List Utility 1.10\n");
const std::string kYundraHead = banner("OrCAD/PCB Mask Aperture Utility 1.10\n");
const std::string kBelotimHead = banner("OrCAD/PCB NCDRILL to Gerber Converter 1.10\n");
const std::string kSovikHead = banner("OrCAD/PCB Reference Repair Utility 1.10\n");
const std::string kToluvDone = "\nDone. (Run YUNDRA to modify your Soldermask Gerber Files.)\n";
const std::string kGuard = "Mask Apertures will be 0.010 larger than pads\n";
const std::string kApertureHeader = "OrCAD/PCB aperture list\r\nDEMO.PCB\r\ninches\r\nsize 1, size 2, shape, code\r\n----\r\n";
const std::string kNetlistHead = "( { OrCAD/SDT PCB netlist }\r\n";

// The longest line a reader takes.
constexpr long kMaxLine = 1L << 20;
// The address space of a run reading an endless line.
constexpr long long kEndlessLineLimit = TESTS_ADDRESS_SANITIZED ? 0 : 64LL << 20;
// The memory a run has beyond what it needs to start: far less than the
// longest line or a large netlist table needs.
constexpr long long kHeadroom = 1LL << 20;

std::string question(const std::string& output) {
    return "\nThe OUTFILE [" + output + "] exists -- overwrite? Y/[N]: YES...\n";
}

std::string too_long(long line) {
    return "\nERROR: Line " + std::to_string(line) + " is longer than " + std::to_string(kMaxLine) + " characters.\n";
}

// Three line lengths without a line break (or, in a plot, a "*").
std::string endless(char c = 'a') { return std::string(3 * kMaxLine, c); }

// The smallest address space, in steps of 64 KiB, in which `program` starts
// and prints its title: what a run needs before it reads a byte of its files
// depends on the system's libraries, so the tight limits are measured.
long long starting_memory(const std::string& program) {
    constexpr long long kStep = 64 << 10;
    long long fails = 0, starts = 64LL << 20;
    while (starts - fails > kStep) {
        const long long limit = (fails + starts) / 2 / kStep * kStep;
        Sandbox box;
        box.memory_limit = limit;
        (box.run(program, {"--version"}).status == 0 ? starts : fails) = limit;
    }
    return starts;
}

struct LimitedRun {
    FrameFiles files;
    FramePath path;
};

void check_limited_runs(const std::vector<LimitedRun>& runs) {
    for (const LimitedRun& r : runs) check_frame_paths(r.files, {r.path});
}

TEST(Memory, EndlessLinesAreCutAtTheLimit) {
    const Board board;
    const std::string line_of_netlist = kNetlistHead + " ( " + endless();
    check_limited_runs({
        {{"TOLUV", kToluvHead, {{"in.apr", bytes_of(kApertureHeader + endless())}}, "out.apr", kEndlessLineLimit},
         {"an aperture list", {"in.apr", "out.apr", "10"}, true, "y",
          question("out.apr") + kGuard + "Working...\n" + too_long(6) + kToluvDone, 1}},
        // The answer, then the list through the same pipe.
        {{"TOLUV", kToluvHead, {}, "out.apr", kEndlessLineLimit},
         {"an aperture list through a pipe", {"/dev/stdin", "out.apr", "10"}, true, "y" + endless(),
          question("out.apr") + kGuard + "Working...\n" + too_long(1) + kToluvDone, 1}},
        {{"YUNDRA", kYundraHead, {{"mask.gbr", bytes_of("G54D10*\r\nX1Y1D03*\r\nX2" + endless('1'))}}, "out.gbr",
          kEndlessLineLimit},
         {"a plot", {"mask.gbr", "out.gbr"}, true, "y", question("out.gbr") + "Working...\n" + too_long(3) + "\nDone.\n",
          1}},
        {{"BELOTIM", kBelotimHead, {{"demo.drl", bytes_of("M72\r\nT1\r\nX" + endless('1'))}}, "drill.gbr",
          kEndlessLineLimit},
         {"a drill file", {"demo.drl", "drill.gbr"}, true, "y",
          question("drill.gbr") + "Working...\n" + too_long(3) + "\nDone.\n", 1}},
        {{"SOVIK", kSovikHead, {{"in.brd", board.bytes()}, {"n.net", bytes_of(line_of_netlist)}}, "out.brd",
          kEndlessLineLimit},
         {"a netlist", {"in.brd", "out.brd", "n.net"}, true, "y", question("out.brd") + too_long(2), 1}},
    });
}

TEST(Memory, RunsOutOfMemoryWithItsMessage) {
    if (TESTS_ADDRESS_SANITIZED) GTEST_SKIP() << "AddressSanitizer cannot run in a limited address space";
    // The longest line a list or drill file may hold is read whole, into
    // memory that grows with it.
    auto longest = [](const std::string& start) {
        return start + std::string(kMaxLine - static_cast<long>(start.size()), 'a') + "\r\n";
    };
    // Every component is an entry of the netlist table, several times the
    // bytes of its lines.
    std::string many_components = kNetlistHead;
    for (int i = 0; i < (1 << 18); ++i) many_components += " (\r\n )\r\n";
    many_components += ")\r\n";
    const Board board;
    check_limited_runs({
        {{"TOLUV", kToluvHead, {{"in.apr", bytes_of(kApertureHeader + longest(""))}}, "out.apr",
          starting_memory("TOLUV") + kHeadroom},
         {"the longest aperture line", {"in.apr", "out.apr", "10"}, true, "y",
          question("out.apr") + kGuard + "Working...\nERROR: Not enough memory\n", 1}},
        {{"BELOTIM", kBelotimHead, {{"demo.drl", bytes_of("M72\r\n" + longest(";"))}}, "drill.gbr",
          starting_memory("BELOTIM") + kHeadroom},
         {"the longest drill line", {"demo.drl", "drill.gbr"}, true, "y",
          question("drill.gbr") + "Working...\nERROR: Not enough memory\n", 1}},
        {{"SOVIK", kSovikHead, {{"in.brd", board.bytes()}, {"n.net", bytes_of(many_components)}}, "out.brd",
          starting_memory("SOVIK") + kHeadroom},
         {"a netlist table", {"in.brd", "out.brd", "n.net"}, true, "y",
          question("out.brd") + "ERROR: Not enough memory for the NETLIST file\n", 1}},
    });
}

}  // namespace
