// LIRAXO end to end: the name with a given number in every module is
// cleared to blanks and keeps its sizes.
#include <gtest/gtest.h>

#include "tests/support/name_rule.h"

using namespace fixture;

namespace {

// Checks each run of the program against a model of the same edit made in memory. A test builds a
// Board, wiped() gives the board expected from it, and description() gives the screen text that
// names the number. The shared check functions take these together with kLiraxo, which carries the
// program's name and title. Refused arguments and cancelled questions are checked apart from the
// runs that write a board.
const std::string kHead = banner("OrCAD/PCB Module Name Wipe Utility 1.10\n");
const std::string kUsage =
    "Usage: LIRAXO <InFile> <OutFile> <Name#> \n"
    " <InFile>   The OrCADPCB board file to be modified\n"
    " <OutFile>  The modified OrCADPCB board file\n"
    " <Name#>    Which module name number to wipe (clear to blanks)\n"
    "            1=Reference  2=Value  3..8=valid if they exist\n";
const std::string kRange = "Module Name number must be in range 1..8";
const NameRule kLiraxo{"LIRAXO", kHead};

// Works on its own copy, so the caller's board stays the input. The number counts from 1 and must
// not be 0, as it is used as number - 1. With 3, a module of two names is left alone and one of
// three loses names[2].
Board wiped(Board b, std::size_t number) {
    for (Module& m : b.modules)
        if (m.names.size() >= number) m.names[number - 1].text = "";
    return b;
}

std::string description(int number) { return "CLEARING ALL Module Name [" + std::to_string(number) + "] Text\n"; }

Board named_board() { return fixture::named_board(""); }  // R1's value already blank

TEST(Liraxo, ClearsTheNumberedNameOfEveryModule) {
    struct Case {
        std::string arg;
        int number;
    };
    // The last argument shows that a leading blank, a plus sign and letters after the digits still
    // give 2.
    const Case cases[] = {
        {"1", 1},  // every reference
        {"2", 2},  // every value; the blank one is rewritten with the same bytes
        {"3", 3},  // only the module that has a third name
        {"8", 8},  // no module has eight: copied unchanged
        {" +2nd", 2},
    };
    const Board b = named_board();
    for (const Case& c : cases)
        check_name_run(kLiraxo, b, {c.arg}, description(c.number), wiped(b, static_cast<std::size_t>(c.number)), c.arg);
}

TEST(Liraxo, RandomBoardsMatchTheRule) {
    for (unsigned seed = 301; seed <= 316; ++seed) {
        const Board b = board_with_name_counts(seed);
        // Sixteen seeds in a row use each number twice: 301 % 8 is 5, which gives 6, and 304 gives
        // 1.
        const int number = 1 + static_cast<int>(seed % 8);
        check_name_run(kLiraxo, b, {std::to_string(number)}, description(number),
                       wiped(b, static_cast<std::size_t>(number)), "seed " + std::to_string(seed));
    }
}

TEST(Liraxo, NumberOutOfRangeIsRefusedBeforeAnyFileIsOpened) {
    // 65537 would become a valid 1 if it were cut to 16 bits.
    for (const std::string arg : {"0", "9", "-1", "65537", "abc", "", "+"})
        check_refused_arguments(kLiraxo, named_board(), {arg}, kRange);
}

TEST(Liraxo, FramePaths) {
    const Bytes board = named_board().bytes();
    const std::string question = overwrite_question("out.brd");
    const std::string confirm = description(1) + kProceed;
    // A refused overwrite shows no description, so that question comes before the confirmation.
    std::vector<FramePath> cases = {
        {"too few", {"in.brd", "out.brd"}, false, "", kUsage, 1},
        {"too many", {"in.brd", "out.brd", "1", "x"}, false, "", kUsage, 1},
        {"overwrite refused", {"in.brd", "out.brd", "1"}, true, "", question + "Cancelled.\n", 0},
        {"confirmation refused", {"in.brd", "out.brd", "1"}, false, "N", confirm + "Cancelled.\n", 0},
    };
    for (FramePath& c : name_rule_frame_paths({"1"}, confirm)) cases.push_back(c);
    check_frame_paths({"LIRAXO", kHead, {{"in.brd", board}}, "out.brd"}, cases);
}

TEST(Liraxo, BadBoardsReportTheirCodeAndWriteNoBoard) {
    check_name_bad_boards(kLiraxo, named_board(), {"1"}, description(1));
}

}  // namespace
