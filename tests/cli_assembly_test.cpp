// The set's files for assembling a board: its paste layers read by gerbv
// and against KiCad's plot, its placement file against KiCad's position
// file, its drill map rendered by librsvg, its readme.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "tests/support/board_builder.h"
#include "tests/support/gerbv.h"
#include "tests/support/runner.h"

using namespace fixture;

namespace {

// Surface pads of every shape (one with a drill the set leaves out), a
// finger, an undrilled round pad and a drilled one, on modules on both
// sides of the origin; references to count as numbers, C2's value given
// (KiCad's own position file breaks its row on a quote).
Board assembly_board(const std::string& c2_value = "1U,16V") {
    Board b;
    Module c10;
    c10.filename = "SM0805";
    c10.x = 500;
    c10.y = 400;
    c10.names = {{"C10"}, {"100N"}};
    c10.pads = {{"1", "", 4, 50, 60, 0, 460, 400}, {"2", "", 4, 50, 60, 0, 540, 400}};
    Module c2 = c10;
    c2.x = -250;
    c2.y = -125;
    c2.names = {{"C2"}, {c2_value}};
    c2.pads = {{"1", "", 4, 60, 50, 35, -250, -85}, {"2", "", 4, 60, 50, 0, -250, -165}};
    Module j1;
    j1.filename = "EDGE2";
    j1.x = 1000;
    j1.y = -300;
    j1.names = {{"J1"}};
    j1.pads = {{"1", "", 5, 40, 120, 0, 950, -300}, {"2", "", 1, 60, 60, 0, 1050, -300}, {"3", "", 2, 60, 60, 30, 1150, -300}};
    b.modules = {c10, j1, c2};
    return b;
}

constexpr char kEveryFile[] = "b.brd";

std::string quoted_command(const std::vector<std::string>& words, const std::string& output) {
    std::string command;
    for (const std::string& w : words) {
        command += shell_quoted(w);
        command += ' ';
    }
    command += ">";
    command += shell_quoted(output);
    command += " 2>&1";
    return command;
}

// The placement file's rows: reference order, KiCad's columns in mm with
// six decimals, then mils; quotes doubled in a quoted field.
TEST(AssemblyTest, PlacementRows) {
    Sandbox box;
    box.write(kEveryFile, assembly_board("1\"0,N").bytes());
    const RunResult r = box.run("boardkit", {"fab", kEveryFile, "-o", "set"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(box.read_text("set/b-pos.csv"),
              "Ref,Val,Package,PosX,PosY,Rot,Side,PosXMil,PosYMil\n"
              "\"C2\",\"1\"\"0,N\",\"SM0805\",-6.350000,-3.175000,0.000000,top,-250,-125\n"
              "\"C10\",\"100N\",\"SM0805\",12.700000,10.160000,0.000000,top,500,400\n"
              "\"J1\",\"\",\"EDGE2\",25.400000,-7.620000,0.000000,top,1000,-300\n");
}

// gerbv reads both paste layers without a word: the top holds the surface
// pads at their own sizes (the drilled one too: the set drills no SMD
// pad), the bottom nothing.
TEST(AssemblyTest, PasteOnTheSurfacePads) {
    Sandbox box;
    box.write(kEveryFile, assembly_board().bytes());
    ASSERT_EQ(box.run("boardkit", {"fab", kEveryFile, "-o", "set"}).status, 0);
    EXPECT_EQ(gerbv_marks(box, "set/b.GTP"),
              (std::vector<PlotMark>{{'F', -250, -165, "R,0.0600X0.0500"}, {'F', -250, -85, "R,0.0600X0.0500"},
                                     {'F', 460, 400, "R,0.0500X0.0600"}, {'F', 540, 400, "R,0.0500X0.0600"}}));
    // gerbv's RS-274-X export of an empty picture crashes (its own fault): the picture only.
    const RunResult g = box.run(kGerbv, {"-x", "png", "-o", "bottom.png", "set/b.GBP"});
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.output + g.errors, "");
    EXPECT_NE(box.read_text("set/b.GBP").find("TF.FileFunction,Paste,Bot*"), std::string::npos);
}

// KiCad's own paste plot and position file of `boardkit kicad`'s board.
TEST(AssemblyTest, KicadAgrees) {
    for (const auto& [what, board] : {std::pair{"the demo board", example("demo.brd")},
                                      std::pair{"surface pads", assembly_board().bytes()}}) {
        SCOPED_TRACE(what);
        Sandbox box;
        box.write(kEveryFile, board);
        const int status = std::system(quoted_command({"/usr/bin/python3", std::string(BOARDKIT_KICAD_DIR) + "/assembly_compare.py",
                                                       program_path("boardkit"), box.path(kEveryFile), box.path("compare")},
                                                      box.path("compare.out")).c_str());
        const std::string out = box.exists("compare.out") ? box.read_text("compare.out") : "";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        EXPECT_NE(out.find("KiCad agrees"), std::string::npos) << out;
    }
}

}  // namespace
