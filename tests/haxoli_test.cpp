// HAXOLI end to end: the name with a given number in every module gets new
// vertical and horizontal text sizes.
#include <gtest/gtest.h>

#include "tests/support/name_rule.h"

using namespace fixture;

namespace {

const std::string kHead = banner("OrCAD/PCB Change Name Size Utility 1.10\n");
const std::string kUsage =
    "Usage: HAXOLI <InFile> <OutFile> <Name#> <VSize> <HSize>\n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n"
    " <Name#>    Which module name number to modify\n"
    "            1=Reference  2=Value  3..8=valid if they exist\n"
    " <VSize>    (mils) The desired vertical text size for the names\n"
    " <HSize>    (mils) The desired horizontal text size for the names\n";
const NameRule kHaxoli{"HAXOLI", kHead};

// The board is taken by value, so the caller's copy stays as the input while this one becomes the
// expected output. Name numbers count from 1 and index names from 0, so number must be at least 1.
// A module with fewer names than that is left as it is: number 3 on a module with two names is
// skipped, which also keeps the index in range.
Board resized_names(Board b, std::size_t number, int size_v, int size_h) {
    for (Module& m : b.modules) {
        if (m.names.size() < number) continue;
        m.names[number - 1].size_v = static_cast<std::uint16_t>(size_v);
        m.names[number - 1].size_h = static_cast<std::uint16_t>(size_h);
    }
    return b;
}

// This line comes before the proceed question, so the tests also use it to build the confirmation
// text. The sizes are the ones read from the arguments, not the argument text: "20.9" shows as
// V=20.
std::string description(int number, int size_v, int size_h) {
    return "Changing ALL Module Name #" + std::to_string(number) + " Text sizes to V=" + std::to_string(size_v) +
           ", H=" + std::to_string(size_h) + "\n";
}

Board named_board() { return fixture::named_board("10K"); }

TEST(Haxoli, ChangesTheNumberedNameOfEveryModule) {
    struct Case {
        std::vector<std::string> args;
        int number, size_v, size_h;
    };
    // args is what goes on the command line and the three numbers are what must be read from it.
    // In the last row a leading blank and a plus sign are skipped and reading stops at the first
    // character that is no digit, so "20.9" gives 20 and "30mil" gives 30.
    const Case cases[] = {
        {{"1", "20", "30"}, 1, 20, 30},       // every reference: V into size_v, H into size_h
        {{"2", "100", "90"}, 2, 100, 90},     // every value
        {{"3", "1", "255"}, 3, 1, 255},       // only the module that has a third name
        {{"9", "50", "50"}, 9, 50, 50},       // no module has nine names: copied unchanged
        {{"255", "50", "50"}, 255, 50, 50},
        {{"2", "50", "40"}, 2, 50, 40},       // R1's value already has these sizes
        {{" +1x", "20.9", "30mil"}, 1, 20, 30},
    };
    const Board b = named_board();
    for (const Case& c : cases) {
        const std::string d = description(c.number, c.size_v, c.size_h);
        const Board expected = resized_names(b, static_cast<std::size_t>(c.number), c.size_v, c.size_h);
        // The description serves twice, as the expected text and as the label of the case.
        check_name_run(kHaxoli, b, c.args, d, expected, d);
    }
}

TEST(Haxoli, RandomBoardsMatchTheRule) {
    // Modules of 0, 1, 2 and 8 names; name numbers in and past each count.
    static const int kNumbers[] = {1, 2, 3, 8, 9};
    // Twenty seeds in a row use each of the five numbers four times. Seed 201 gives 201 % 5 = 1,
    // so name number 2.
    for (unsigned seed = 201; seed <= 220; ++seed) {
        const Board b = board_with_name_counts(seed);
        const int number = kNumbers[seed % 5];
        // The remainder is 0..254, so adding 1 keeps both sizes inside the accepted 1..255. Seed
        // 201 gives V = 1 + 2613 % 255 = 64 and H = 1 + 5829 % 255 = 220.
        const int size_v = 1 + static_cast<int>(seed * 13 % 255), size_h = 1 + static_cast<int>(seed * 29 % 255);
        check_name_run(kHaxoli, b, {std::to_string(number), std::to_string(size_v), std::to_string(size_h)},
                       description(number, size_v, size_h),
                       resized_names(b, static_cast<std::size_t>(number), size_v, size_h),
                       "seed " + std::to_string(seed));
    }
}

TEST(Haxoli, ArgumentOutOfRangeIsRefusedBeforeAnyFileIsOpened) {
    const std::string name = "Name# must be in range 1..255", v = "VSize must be in range 1..255",
                      h = "HSize must be in range 1..255";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // 65537 is 65536 + 1, so a number cut to 16 bits would pass as a valid 1. Text without digits
    // and an empty argument are refused like a zero. When all three are bad, only the first
    // message is expected.
    const Case cases[] = {
        {{"0", "20", "30"}, name},     {{"256", "20", "30"}, name},  {{"65537", "20", "30"}, name},
        {{"abc", "20", "30"}, name},   {{"1", "0", "30"}, v},        {{"1", "256", "30"}, v},
        {{"1", "", "30"}, v},          {{"1", "20", "0"}, h},        {{"1", "20", "-30"}, h},
        {{"1", "20", "x"}, h},         {{"0", "0", "0"}, name},  // checked in order
    };
    for (const Case& c : cases) check_refused_arguments(kHaxoli, named_board(), c.args, c.message);
}

TEST(Haxoli, FramePaths) {
    const Bytes board = named_board().bytes();
    const std::string question = overwrite_question("out.brd");
    const std::string confirm = description(1, 20, 30) + kProceed;
    // A wrong argument count ends with status 1, but a run the user cancels ends with 0. Refusing
    // the overwrite ends the run before the description is printed, so that row expects the
    // question alone.
    std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd", "1", "20"}, false, "", kUsage, 1},
        {"too many", {"in.brd", "out.brd", "1", "20", "30", "x"}, false, "", kUsage, 1},
        {"overwrite refused", {"in.brd", "out.brd", "1", "20", "30"}, true, "x", question + "Cancelled.\n", 0},
        {"confirmation refused", {"in.brd", "out.brd", "1", "20", "30"}, false, "n", confirm + "Cancelled.\n", 0},
    };
    for (FramePath& c : name_rule_frame_paths({"1", "20", "30"}, confirm)) cases.push_back(c);
    check_frame_paths({"HAXOLI", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Haxoli, BadBoardsReportTheirCodeAndWriteNoBoard) {
    check_name_bad_boards(kHaxoli, named_board(), {"1", "20", "30"}, description(1, 20, 30));
}

}  // namespace
