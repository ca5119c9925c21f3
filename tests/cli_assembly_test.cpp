// The set's files for assembling a board: its paste layers read by gerbv
// and against KiCad's plot, its placement file against KiCad's position
// file, its drill map rendered by librsvg, its readme.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <tuple>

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
    b.edges = {{0, -500, -500}, {1, 1500, -500}, {1, 1500, 700}, {1, -500, 700}, {1, -500, -500}};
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

// KiCad's own paste plot, position file and drill report of `boardkit
// kicad`'s board; the surface board with a via (a dot on a hole of the
// drill file) and a hole of the drill file on J1's drilled pad.
TEST(AssemblyTest, KicadAgrees) {
    Board with_via = assembly_board();
    with_via.tracks = {{0x00, 30, 200, 600, 0}};
    const struct {
        const char* what;
        Bytes board;
        std::string drill;
        std::vector<std::string> options;
    } cases[] = {
        {"the demo board", example("demo.brd"), example_text("demo.drl"), {}},
        {"surface pads and a via", with_via.bytes(), "M72\r\nT1\r\nX002Y006\r\nT2\r\nX0115Y-003\r\nM30\r\n", {"--tool", "1=0.020"}},
        {"a random board", random_board(29).bytes(), "M72\r\nM30\r\n", {"--outline-margin", "100"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.write(kEveryFile, c.board);
        box.write("b.drl", c.drill);
        std::vector<std::string> words = {"/usr/bin/python3", std::string(BOARDKIT_KICAD_DIR) + "/assembly_compare.py",
                                          program_path("boardkit"), box.path(kEveryFile), box.path("compare"),
                                          "--drill", box.path("b.drl")};
        words.insert(words.end(), c.options.begin(), c.options.end());
        const int status = std::system(quoted_command(words, box.path("compare.out")).c_str());
        const std::string out = box.exists("compare.out") ? box.read_text("compare.out") : "";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        EXPECT_NE(out.find("KiCad agrees"), std::string::npos) << out;
    }
}

// The holes of an Excellon file of the set: tool -> places in mils.
std::map<int, std::set<std::pair<long, long>>> drill_holes(const std::string& text, std::map<int, std::string>& sizes) {
    std::map<int, std::set<std::pair<long, long>>> holes;
    int tool = 0;
    std::smatch m;
    for (std::size_t from = 0, end; from < text.size(); from = end + 1) {
        end = text.find('\n', from);
        const std::string line = text.substr(from, end - from);
        if (std::regex_match(line, m, std::regex(R"(T(\d+)C([\d.]+))"))) sizes[std::stoi(m[1])] = m[2];
        else if (std::regex_match(line, m, std::regex(R"(T(\d+))"))) tool = std::stoi(m[1]);
        else if (std::regex_match(line, m, std::regex(R"(X([-\d.]+)Y([-\d.]+))")))
            holes[tool].insert({std::lround(std::stod(m[1]) * 1000), std::lround(std::stod(m[2]) * 1000)});
    }
    return holes;
}

// The drill map shows each hole of both drill files under its tool's
// symbol, a symbol a tool, and lists the tools with their files, sizes and
// counts; librsvg renders it without a word, whatever the board's name. A
// via (a dot on a hole), a loose hole (non-plated) and a hole on J1's
// drilled pad (the pad's).
TEST(AssemblyTest, DrillMapShowsTheDrillFiles) {
    Sandbox box;
    Board b = assembly_board();
    b.name = "<&\"\x01\xE9";  // the map's title holds it as XML text
    b.tracks = {{0x00, 40, -200, -100, 0}};
    box.write(kEveryFile, b.bytes());
    box.write("b.drl", std::string("M72\r\nT1\r\nX-002Y-001\r\nX0007Y001\r\nT2\r\nX0115Y-003\r\nM30\r\n"));
    const RunResult r = box.run("boardkit", {"fab", kEveryFile, "-o", "set", "--drill", "b.drl", "--tool", "1=0.025"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string map = box.read_text("set/b-drl_map.svg");
    std::set<std::string> symbols;
    for (const auto& [file, group, label] : {std::tuple{"set/b-PTH.drl", "<g id=\"T", "PTH   T"},
                                             std::tuple{"set/b-NPTH.drl", "<g id=\"NT", "NPTH  T"}}) {
        SCOPED_TRACE(file);
        std::map<int, std::string> sizes;
        const auto drilled = drill_holes(box.read_text(file), sizes);
        EXPECT_FALSE(drilled.empty());
        std::map<int, std::set<std::pair<long, long>>> shown;
        for (std::size_t at = 0; (at = map.find(group, at)) != std::string::npos; ++at) {
            const int tool = std::stoi(map.substr(at + std::string(group).size()));
            const std::string g = map.substr(at, map.find("</g>", at) - at);
            const std::regex use(R"re(<use xlink:href="#(s\d+)" x="(-?\d+)" y="(-?\d+)"/>)re");
            std::set<std::string> used;
            for (auto u = std::sregex_iterator(g.begin(), g.end(), use); u != std::sregex_iterator(); ++u) {
                used.insert((*u)[1]);
                shown[tool].insert({std::stol((*u)[2]), -std::stol((*u)[3])});
            }
            EXPECT_EQ(used.size(), 1u) << g;
            EXPECT_TRUE(symbols.insert(*used.begin()).second) << "a symbol of two tools: " << g;
        }
        EXPECT_EQ(shown, drilled);
        for (const auto& [tool, places] : drilled) {
            const std::string row = label + std::to_string(tool) + std::string(tool < 10 ? 4 : 3, ' ') + sizes[tool] + "  ";
            EXPECT_NE(map.find(row), std::string::npos) << row;
        }
    }
    const RunResult rsvg = box.run("/usr/bin/rsvg-convert", {"-o", "map.png", "set/b-drl_map.svg"});
    EXPECT_EQ(rsvg.status, 0);
    EXPECT_EQ(rsvg.output + rsvg.errors, "");
}

// The assembly drawing names every module by its reference and value, as
// an XML reader reads them back (a quote in a value included), and renders
// in librsvg without a word.
TEST(AssemblyTest, AssemblyDrawingNamesEveryModule) {
    Sandbox box;
    box.write(kEveryFile, assembly_board("1\"0<N").bytes());
    ASSERT_EQ(box.run("boardkit", {"fab", kEveryFile, "-o", "set"}).status, 0);
    const RunResult texts = box.run("/usr/bin/python3", {"-c", "import sys, xml.etree.ElementTree as E\n"
        "for t in E.parse('set/b-assembly.svg').iter('{http://www.w3.org/2000/svg}text'): print(t.text)"});
    ASSERT_EQ(texts.status, 0) << texts.errors;
    EXPECT_EQ(texts.output, "C10\n100N\nJ1\nC2\n1\"0<N\n");
    const RunResult rsvg = box.run("/usr/bin/rsvg-convert", {"-o", "drawing.png", "set/b-assembly.svg"});
    EXPECT_EQ(rsvg.status, 0);
    EXPECT_EQ(rsvg.output + rsvg.errors, "");
}

// The readme lists every file of the set, and nothing else, with the
// board's size, layers, thickness and holes.
TEST(AssemblyTest, ReadmeListsTheSet) {
    Sandbox box;
    Board b = assembly_board();
    b.layer_top = 2;
    box.write(kEveryFile, b.bytes());
    ASSERT_EQ(box.run("boardkit", {"fab", kEveryFile, "-o", "set", "--zip", "b.zip"}).status, 0);
    const std::string readme = box.read_text("set/b-readme.txt");
    for (const char* line : {"  Size:          50.800 x 30.480 mm (2000 x 1200 mils), the outline's extent\n",
                             "  Copper layers: 3\n", "  Thickness:     1.6 mm\n", "  Holes:         1, in 1 drill tool\n",
                             "  b.G1              Gerber, copper layer 2 of 3, inner\n",
                             "  b.GBL             Gerber, copper layer 3 of 3, bottom side\n"})
        EXPECT_NE(readme.find(line), std::string::npos) << line << readme;
    std::set<std::string> listed, written;
    for (std::size_t at = readme.find("\nFiles\n") + 7; at < readme.size(); at = readme.find('\n', at) + 1)
        listed.insert(readme.substr(at + 2, readme.find(' ', at + 2) - at - 2));
    const std::string ls = box.run("/bin/ls", {"set"}).output;
    for (std::size_t at = 0; at < ls.size(); at = ls.find('\n', at) + 1) written.insert(ls.substr(at, ls.find('\n', at) - at));
    EXPECT_EQ(listed, written);
    EXPECT_EQ(box.run("/usr/bin/unzip", {"-p", "b.zip", "b-readme.txt"}).output, readme);
}

}  // namespace
