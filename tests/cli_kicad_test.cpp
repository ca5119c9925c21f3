// boardkit kicad, checked by KiCad itself: its loader opens every board file
// written here and a checker compares what it read with the board model's
// JSON; its plotter draws the copper, which must agree with the board's own
// picture layer by layer. The exact text is checked where a number or a
// string could go wrong unseen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kScripts = BOARDKIT_KICAD_DIR;
constexpr char kPython[] = "/usr/bin/python3";  // the Python that KiCad's module is built for

// A script under KiCad's Python, its output and status.
RunResult run_script(const Sandbox& box, const std::string& path, const std::vector<std::string>& args) {
    std::string command = kPython;
    command.append(" ").append(shell_quoted(path));
    for (const std::string& a : args) command.append(" ").append(shell_quoted(a));
    command.append(" >").append(shell_quoted(box.path("python.out"))).append(" 2>&1");
    const int status = std::system(command.c_str());
    RunResult r;
    r.output = box.exists("python.out") ? box.read_text("python.out") : "";
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// A script of tests/kicad.
RunResult python(const Sandbox& box, const std::string& script, const std::vector<std::string>& args) {
    return run_script(box, kScripts + "/" + script, args);
}

// `boardkit kicad` of `board` in the sandbox, then KiCad's loader against
// `boardkit json` of the same board, with `vias` one-point runs made vias.
void expect_kicad_reads(const Sandbox& box, const std::string& board, const std::vector<std::string>& options = {},
        int vias = 0) {
    std::vector<std::string> args = {"kicad", board, "-o", "board.kicad_pcb"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult kicad = box.run("boardkit", args);
    ASSERT_EQ(kicad.status, 0) << kicad.errors;
    const RunResult json = box.run("boardkit", {"json", board, "-o", "board.json"});
    ASSERT_EQ(json.status, 0) << json.errors;
    const RunResult check = python(box, "check_board.py",
            {box.path("board.kicad_pcb"), box.path("board.json"), "--vias", std::to_string(vias)});
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("KiCad agrees"), std::string::npos) << check.output;
}

// KiCad's DRC on `boardkit kicad` of `board` against `boardkit check`
// (tests/check/drc_compare.py): only touches, opens and dangling ends, each
// found by both.
RunResult drc_compare(const Sandbox& box, const std::string& board, const std::string& drill = "") {
    std::vector<std::string> args = {program_path("boardkit"), box.path(board), box.path("")};
    if (!drill.empty()) args.push_back(box.path(drill));
    return run_script(box, std::string(BOARDKIT_CHECK_DIR) + "/drc_compare.py", args);
}

// KiCad's plot of the board against its picture, copper layer by layer.
void expect_plot_agrees(const Sandbox& box, const std::string& board, const std::vector<std::string>& extra = {}) {
    const RunResult kicad = box.run("boardkit", {"kicad", board, "-o", "plot.kicad_pcb"});
    ASSERT_EQ(kicad.status, 0) << kicad.errors;
    std::vector<std::string> args = {program_path("boardkit"), box.path(board), box.path("plot.kicad_pcb"),
                                     box.path("plot")};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult compare = python(box, "plot_compare.py", args);
    EXPECT_EQ(compare.status, 0) << compare.output;
    EXPECT_NE(compare.output.find("L1 "), std::string::npos) << compare.output;
}

Edge edge(int x, int y, bool first = false) { return {static_cast<std::uint8_t>(first ? 0 : 1), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}; }

std::vector<Edge> frame(int x0, int y0, int x1, int y1) {
    return {edge(x0, y0, true), edge(x1, y0), edge(x1, y1), edge(x0, y1), edge(x0, y0)};
}

Track point(int layer, int width, int x, int y, std::uint16_t net = 0, bool continues = true, bool zone = false) {
    return {static_cast<std::uint8_t>(((layer - 1) << 4) | (zone ? 0x08 : 0) | (continues ? 0x01 : 0)),
            static_cast<std::uint8_t>(width), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), net};
}

// One pad of every shape code, drilled and not, round ones equal and not,
// obround ones either way, and an unknown code; on three nets and none.
Board pad_shapes_board() {
    Board b;
    Module u1;
    u1.timestamp = "2F3A1B00";
    u1.filename = "SHAPES";
    u1.x = 1000;
    u1.y = 1000;
    u1.outlines = 2;
    u1.names = {{"U1", 60, 50}, {"MIXED", 50, 40}, {"EXTRA", 40, 30}};
    u1.pads = {{"1", "GND", 1, 60, 60, 35, 600, 1200},  {"2", "VCC", 1, 80, 50, 30, 800, 1200},
               {"3", "GND", 2, 70, 40, 28, 1000, 1200}, {"4", "SIG", 3, 90, 50, 32, 1200, 1200},
               {"5", "SIG", 3, 40, 100, 25, 1400, 1200}, {"6", "VCC", 4, 50, 30, 35, 600, 800},
               {"7", "", 5, 40, 120, 0, 800, 800},     {"8", "GND", 9, 66, 66, 20, 1000, 800},
               {"9", "", 1, 50, 50, 0, 1200, 800}};
    Module j1;
    j1.filename = "CONN";
    j1.x = -500;
    j1.y = 300;
    j1.names = {{"J1", 60, 50}};
    j1.pads = {{"1", "VCC", 2, 70, 70, 40, -500, 300}};
    b.modules = {u1, j1};
    b.edges = frame(-800, 0, 1800, 1600);
    b.tracks = {point(1, 12, -500, 300, b.net_id(1, 0), false), point(1, 12, 800, 1200, b.net_id(0, 1)),
                point(2, 20, 600, 1200, b.net_id(0, 0), false), point(2, 20, 600, 800, b.net_id(0, 0))};
    return b;
}

// Sixteen copper layers: a track on each, and a text on the top, the bottom
// and the last inner layer.
Board sixteen_layers_board() {
    Board b;
    b.layer_top = 15;
    Module m;
    m.filename = "VIA";
    m.names = {{"P1"}};
    m.pads = {{"1", "NET", 1, 60, 60, 30, 0, 0}};
    b.modules = {m};
    for (int layer = 1; layer <= 16; ++layer) {
        b.tracks.push_back(point(layer, 10, 0, 0, b.net_id(0, 0), false));
        b.tracks.push_back(point(layer, 10 + layer, 100 * layer, 50 * layer));
    }
    b.texts = {{"TOP", 0x00, 40, 50, 0, 0, -400, 1200}, {"BOTTOM", 0x10, 40, 50, 0, 0, -400, 1000},
               {"INNER", 0xF0, 40, 50, 0, 0, -400, 800}};
    b.edges = frame(-500, -200, 1800, 1400);
    return b;
}

// Zones on two layers, one of a net and one of none, between plain tracks.
Board zones_board() {
    Board b;
    Module m;
    m.filename = "TP";
    m.names = {{"TP1"}};
    m.pads = {{"1", "GND", 1, 80, 80, 40, 200, 200}};
    b.modules = {m};
    const std::uint16_t gnd = b.net_id(0, 0);
    b.tracks = {point(1, 12, 200, 200, gnd, false), point(1, 12, 600, 200, gnd),
                point(1, 50, 100, 400, gnd, false, true), point(1, 50, 900, 400, gnd, true, true),
                point(1, 50, 900, 600, gnd, true, true), point(1, 50, 100, 600, gnd, true, true),
                point(2, 40, 100, 800, 0, false, true), point(2, 40, 900, 800, 0, true, true),
                point(2, 30, 500, 900, 0, false, true)};
    b.edges = frame(0, 0, 1000, 1000);
    return b;
}

// A text in each of four turns on the top and on the bottom.
Board turned_texts_board() {
    Board b;
    for (std::uint8_t turn = 0; turn < 4; ++turn) {
        const auto x = static_cast<std::int16_t>(600 + 900 * (turn % 2)), y = static_cast<std::int16_t>(600 + 900 * (turn / 2));
        b.texts.push_back({"R" + std::to_string(turn), 0x00, 50, 60, turn, 0, x, y});
        b.texts.push_back({"B" + std::to_string(turn), 0x10, 50, 60, turn, 0, static_cast<std::int16_t>(x + 250),
                           static_cast<std::int16_t>(y + 250)});
    }
    b.tracks = {point(1, 10, 100, 100, 0, false), point(1, 10, 2000, 100)};
    b.edges = frame(0, 0, 2200, 2200);
    return b;
}

// Names KiCad's file format must carry through its escapes: quotes,
// backslashes, a control byte, DOS characters, a footprint name with the
// characters KiCad refuses there.
Board hostile_names_board() {
    Board b;
    Module m;
    m.timestamp = std::string("AB\0\0\0\0\0\0", 8);
    m.filename = "A:B/C\"D";
    m.names = {{"R\"1\\"}, {std::string("V\x01\x82", 3)}};
    m.pads = {{"\"", "A\"B\\C", 1, 60, 60, 30, 0, 0}, {"2", std::string("N\x7f\xe9", 3), 2, 60, 60, 30, 100, 0}};
    b.modules = {m};
    b.texts = {{"back\\slash \"quoted\"\nline\x1b", 0x00, 40, 50, 1, 0, 0, 300}};
    b.tracks = {point(1, 10, 0, 0, b.net_id(0, 0), false), point(1, 10, 100, 0, b.net_id(0, 1))};
    return b;
}

// Two drilled pads and three one-point runs: on a pad's hole, on a hole of
// the pads' tool that no pad holds, and on a hole of a tool that only
// --tool sizes.
Board vias_board() {
    Board b;
    Module m;
    m.filename = "DIP";
    m.names = {{"U1"}};
    m.pads = {{"1", "A", 1, 60, 60, 35, 1000, 1000}, {"2", "B", 1, 60, 60, 35, 1100, 1000}};
    b.modules = {m};
    b.tracks = {point(1, 40, 1000, 1000, b.net_id(0, 0), false), point(1, 40, 3000, 3000, b.net_id(0, 1), false),
                point(2, 30, 500, 500, 0, false)};
    return b;
}
constexpr char kViasDrill[] = "M72\r\nT1\r\nX01Y01\r\nX011Y01\r\nX03Y03\r\nT2\r\nX005Y005\r\nM30\r\n";

struct KicadCase {
    const char* name;
    Board (*board)();
};

class KicadReads : public ::testing::TestWithParam<KicadCase> {};

TEST_P(KicadReads, EveryItemWhereTheBoardHasIt) {
    Sandbox box;
    box.write("in.brd", GetParam().board().bytes());
    expect_kicad_reads(box, "in.brd");
}

INSTANTIATE_TEST_SUITE_P(Boards, KicadReads,
        ::testing::Values(KicadCase{"PadShapes", pad_shapes_board}, KicadCase{"SixteenLayers", sixteen_layers_board},
                KicadCase{"Zones", zones_board}, KicadCase{"TurnedTexts", turned_texts_board},
                KicadCase{"HostileNames", hostile_names_board}, KicadCase{"Vias", vias_board},
                KicadCase{"Empty", [] { return Board{}; }}),
        [](const auto& test) { return std::string(test.param.name); });

TEST(KicadReads, TheExampleBoards) {
    for (const char* name : {"demo.brd", "second.brd"}) {
        SCOPED_TRACE(name);
        Sandbox box;
        box.write("in.brd", example(name));
        expect_kicad_reads(box, "in.brd");
    }
}

TEST(KicadReads, TheLargestLegalBoard) {
    Sandbox box;
    const std::string command = shell_quoted(BOARDKIT_BIG_BOARD) + " " + shell_quoted(box.path("big.brd")) + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    expect_kicad_reads(box, "big.brd");
}

TEST(KicadReads, ViasWhereTheDrillFileHasHolesOfTheirOwn) {
    Sandbox box;
    box.write("in.brd", vias_board().bytes());
    box.write("in.drl", std::string(kViasDrill));
    SCOPED_TRACE("tool 2 unsized");
    expect_kicad_reads(box, "in.brd", {"--drill", "in.drl"}, 1);
    SCOPED_TRACE("tool 2 given");
    expect_kicad_reads(box, "in.brd", {"--drill", "in.drl", "--tool", "2=0.025"}, 2);
    const std::string text = box.read_text("board.kicad_pcb");
    EXPECT_NE(text.find("(via (at 101.6 25.908) (size 1.016) (drill 0.889) (layers \"F.Cu\" \"B.Cu\") (net 2))"),
            std::string::npos) << text;
    EXPECT_NE(text.find("(via (at 38.1 89.408) (size 0.762) (drill 0.635) (layers \"F.Cu\" \"B.Cu\") (net 0))"),
            std::string::npos) << text;
    EXPECT_NE(text.find("(segment (start 50.8 76.708) (end 50.8 76.708) (width 1.016) (layer \"F.Cu\") (net 1))"),
            std::string::npos) << text;
    // A hole wider than the via's copper: a warning names the via.
    const RunResult wide = box.run("boardkit", {"kicad", "in.brd", "--drill", "in.drl", "--tool", "2=0.04", "-o", "wide.kicad_pcb"});
    EXPECT_NE(wide.errors.find("boardkit: warning: in.brd: via at 500,500 is narrower than its hole: 30 mils of copper "
                               "round a 40-mil hole\n"),
            std::string::npos) << wide.errors;
}

// A clean board as a generator makes one, on `layers` copper layers: rows
// of drilled pads of every shape, with rings from thin to wide, pads of
// different nets close together and holes of one net closer still, SMD and
// finger pads, and tracks of every width down to 6 mils joining the pads of
// each net on every layer.
Board clean_board(int layers) {
    Board b;
    b.layer_top = static_cast<std::uint8_t>(layers - 1);
    struct Row {
        std::uint8_t shape;
        std::uint16_t size_x, size_y;
        std::uint8_t drill;
        int pitch, width;  // mils between pads, the tracks' width
    } rows[] = {{1, 60, 60, 57, 65, 6},  {1, 60, 60, 10, 80, 10}, {2, 60, 60, 40, 66, 12},
                {3, 80, 50, 30, 100, 20}, {3, 50, 80, 28, 70, 8},  {1, 70, 50, 32, 90, 12},
                {4, 40, 60, 0, 50, 8},     {5, 30, 90, 0, 38, 6}};
    int y = 300;
    for (std::size_t r = 0; r < std::size(rows); ++r, y += 300) {
        const Row& row = rows[r];
        Module m;
        m.filename = "ROW";
        m.x = 300;
        m.y = static_cast<std::int16_t>(y);
        std::string reference = "U";
        m.names = {{reference.append(std::to_string(r + 1)), 50, 40}, {"VALUE", 40, 30}};
        for (int i = 0; i < 6; ++i) {
            std::string net = "R";
            net.append(std::to_string(r + 1)).append("N").append(std::to_string(i / 2));
            m.pads.push_back({std::to_string(i + 1), net, row.shape, row.size_x, row.size_y, row.drill, static_cast<std::int16_t>(300 + i * row.pitch),
                              static_cast<std::int16_t>(y)});
        }
        b.modules.push_back(m);
        const bool drilled = row.drill > 0;
        for (int pair = 0; pair < 3; ++pair) {
            const int layer = drilled ? 1 + static_cast<int>(r + pair) % layers : 1;
            const std::uint16_t net = b.net_id(r, static_cast<std::size_t>(2 * pair));
            b.tracks.push_back(point(layer, row.width, 300 + 2 * pair * row.pitch, y, net, false));
            b.tracks.push_back(point(layer, row.width, 300 + (2 * pair + 1) * row.pitch, y, net));
        }
    }
    // Holes of one net whose edges stand 7 mils apart.
    Module close;
    close.filename = "CLOSE";
    close.x = 1200;
    close.y = 300;
    close.names = {{"J1", 50, 40}};
    for (int i = 0; i < 3; ++i)
        close.pads.push_back({std::to_string(i + 1), "J", 1, 60, 60, 48, static_cast<std::int16_t>(1200 + 55 * i), 300});
    b.modules.push_back(close);
    b.edges = frame(0, 0, 1600, y);
    return b;
}

// Modules packed as tight as a board allows, `layers` copper layers: rows of
// two-pad parts 20 mils apart, every third row SMD parts of eight pads, the
// rows `pitch_down` apart (10 mils between the pads of two rows at 110), a
// track along each two-pad part, so that a name just above its pads would
// stand on the next row's copper.
Board crowded_board(int layers, int pitch_down, int pitch_across) {
    Board b;
    b.layer_top = static_cast<std::uint8_t>(layers - 1);
    int count = 0;
    for (int row = 0; row < 6; ++row) {
        const int y = 200 + row * pitch_down;
        for (int col = 0; col < 8; ++col) {
            const int x = 200 + col * pitch_across + (row % 2) * 40;
            Module m;
            m.x = static_cast<std::int16_t>(x);
            m.y = static_cast<std::int16_t>(y);
            std::string ref = row % 3 == 2 ? "U" : "R";
            ref.append(std::to_string(++count));
            m.names = {{ref, 50, 40}, {"10K", 40, 30}};
            std::string net = "N";
            net.append(std::to_string(count));
            if (row % 3 == 2) {
                m.filename = "SO8";
                for (int i = 0; i < 4; ++i) {
                    std::string pin_net = net;
                    pin_net.append("_").append(std::to_string(i));
                    m.pads.push_back({std::to_string(i + 1), pin_net, 4, 24, 50, 0,
                                      static_cast<std::int16_t>(x + 35 * i), static_cast<std::int16_t>(y - 45)});
                    m.pads.push_back({std::to_string(8 - i), pin_net, 4, 24, 50, 0,
                                      static_cast<std::int16_t>(x + 35 * i), static_cast<std::int16_t>(y + 45)});
                }
            } else {
                m.filename = "R0805";
                m.pads = {{"1", net, 1, 60, 60, 30, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)},
                          {"2", net, 1, 60, 60, 30, static_cast<std::int16_t>(x + 100), static_cast<std::int16_t>(y)}};
            }
            b.modules.push_back(m);
            const std::uint16_t id = b.net_id(b.modules.size() - 1, 0);
            const int layer = 1 + (row + col) % layers;
            if (row % 3 != 2) {
                b.tracks.push_back(point(layer, 10, x, y, id, false));
                b.tracks.push_back(point(layer, 10, x + 100, y, id));
            }
        }
    }
    b.edges = frame(0, 0, 400 + 8 * pitch_across, 200 + 6 * pitch_down + 100);
    return b;
}

// KiCad's DRC finds only what the check finds, and no name over copper
// nor over another name, also on boards packed so tight that the names
// must find their places round their pads, and on the example boards.
TEST(KicadDrc, OnlyTheBoardsOwnFaults) {
    struct Case {
        const char* name;
        Bytes board;
    } cases[] = {{"2 layers", clean_board(2).bytes()}, {"4 layers", clean_board(4).bytes()},
                 {"6 layers", clean_board(6).bytes()}, {"pad shapes", pad_shapes_board().bytes()},
                 {"sixteen layers", sixteen_layers_board().bytes()}, {"zones", zones_board().bytes()},
                 {"turned texts", turned_texts_board().bytes()}, {"crowded, 2 layers", crowded_board(2, 140, 180).bytes()},
                 {"crowded, 4 layers", crowded_board(4, 150, 180).bytes()},
                 {"crowded, 6 layers", crowded_board(6, 170, 180).bytes()}, {"demo", example("demo.brd")},
                 {"second", example("second.brd")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.write("board.brd", c.board);
        const RunResult drc = drc_compare(box, "board.brd");
        EXPECT_EQ(drc.status, 0) << drc.output;
        EXPECT_NE(drc.output.find("silkscreen findings: 0\n"), std::string::npos) << drc.output;
        std::cout << c.name << ": " << drc.output.substr(0, drc.output.find("KiCad's report"));
    }
    Sandbox box;
    box.write("board.brd", vias_board().bytes());
    box.write("board.drl", std::string(kViasDrill));
    const RunResult drc = drc_compare(box, "board.brd", "board.drl");
    EXPECT_EQ(drc.status, 0) << drc.output;
}

// The measured rules of a clean board, rounded down to 0.01 mm: rings of
// 1.5 mils, holes of 10, 5 mils between pads of two nets, 7 between holes
// of one, 6-mil tracks.
TEST(KicadText, TheBoardsOwnDesignRules) {
    Sandbox box;
    box.write("board.brd", clean_board(2).bytes());
    const RunResult r = box.run("boardkit", {"kicad", "board.brd"});
    ASSERT_EQ(r.status, 0) << r.errors;
    for (const char* line : {"    (trace_min 0.15)\n", "    (via_min_size 0.4)\n", "    (via_min_annulus 0.03)\n",
                             "    (through_hole_min 0.25)\n", "    (hole_to_hole_min 0.17)\n",
                             "    (clearance 0.12) (trace_width 0.15)"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output.substr(0, 2000);
}

// A user's first save moves the rules into the project file, and KiCad
// puts its defaults in place of any figure below the least it keeps: the
// rules and the DRC's findings must come back the same. The narrow via's
// ring is below 0, written as the least KiCad keeps.
TEST(KicadSave, TheRulesAndFindingsSurviveASaveAndAReload) {
    Sandbox box;
    box.write("clean.brd", clean_board(4).bytes());
    box.write("vias.brd", vias_board().bytes());
    box.write("vias.drl", std::string(kViasDrill));
    struct Case {
        std::vector<std::string> args;
        const char* rule;  // nullptr: the measured ones
    } cases[] = {{{"clean.brd"}, nullptr}, {{"vias.brd", "--drill", "vias.drl", "--tool", "2=0.04"}, "(via_min_annulus 0.01)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = {"kicad", "-o", "board.kicad_pcb"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult kicad = box.run("boardkit", args);
        ASSERT_EQ(kicad.status, 0) << kicad.errors;
        if (c.rule) {
            EXPECT_NE(box.read_text("board.kicad_pcb").find(c.rule), std::string::npos);
        }
        const RunResult saved = python(box, "save_reload.py", {box.path("board.kicad_pcb"), box.path("saved")});
        EXPECT_EQ(saved.status, 0) << saved.output;
        EXPECT_NE(saved.output.find("the same rules and findings"), std::string::npos) << saved.output;
    }
}

// `-o DIR/` (or --project) writes a project that KiCad opens with its
// rules, every footprint of the board named as an entry of the project's
// library and equal to it; the rules and the DRC's findings survive a save.
TEST(KicadProject, OpensWithItsRulesAndItsLibrary) {
    Sandbox box;
    box.write("demo.brd", example("demo.brd"));
    box.write("we:ird.brd", example("demo.brd"));
    box.write("clean.brd", clean_board(4).bytes());
    Board shapes = pad_shapes_board();
    shapes.modules.push_back(shapes.modules[1]);  // J1's shape twice: one entry
    shapes.modules.back().x = 1500, shapes.modules.back().pads[0].x = 1500;
    shapes.modules.push_back(shapes.modules[1]);  // CONN again, its pad larger: a second entry
    shapes.modules.back().pads[0].size_x = 90;
    box.write("shapes.brd", shapes.bytes());
    struct Case {
        std::vector<std::string> args;
        const char *folder, *name;
        std::vector<const char*> entries;
    } cases[] = {{{"demo.brd", "-o", "demo/"}, "demo", "demo", {"CK05", "CONN4", "DIP14", "RC04", "TESTPT"}},
                 {{"clean.brd", "--project", "-o", "out/clean"}, "out/clean", "clean", {"CLOSE", "ROW", "ROW_2"}},
                 {{"shapes.brd", "-o", "shapes/"}, "shapes", "shapes", {"CONN", "CONN_2", "SHAPES"}},
                 // A ':' would part the library's name from its entry's.
                 {{"we:ird.brd", "-o", "weird/"}, "weird", "we_ird", {"DIP14"}}};
    std::system(("mkdir " + shell_quoted(box.path("out"))).c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> args = {"kicad"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = box.run("boardkit", args);
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::string folder = std::string(c.folder) + "/", name = c.name;
        for (const std::string& file : {name + ".kicad_pro", name + ".kicad_pcb", std::string("fp-lib-table")})
            EXPECT_TRUE(box.exists(folder + file)) << file;
        for (const char* entry : c.entries)
            EXPECT_TRUE(box.exists(folder + name + ".pretty/" + entry + ".kicad_mod")) << entry;
        const std::string pcb = box.read_text(folder + name + ".kicad_pcb");
        EXPECT_NE(pcb.find("(footprint \"" + name + ":"), std::string::npos);
        EXPECT_EQ(pcb.find("trace_min"), std::string::npos);  // the rules are the project's
        const RunResult check = python(box, "project_check.py", {box.path(c.folder), c.name, box.path("saved")});
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find("the same rules and findings after a save"), std::string::npos) << check.output;
        if (name == "clean") {
            EXPECT_NE(check.output.find("  findings {}\n"), std::string::npos) << check.output;  // a clean board's DRC
        }
    }
}

// A project that cannot be written leaves nothing behind and says why.
TEST(KicadProject, NothingLeftOfAFailedProject) {
    Sandbox box;
    box.write("in.brd", vias_board().bytes());
    box.write("file", std::string("x"));
    const RunResult on_file = box.run("boardkit", {"kicad", "in.brd", "--project", "-o", "file"});
    EXPECT_EQ(on_file.status, 1);
    EXPECT_NE(on_file.errors.find("boardkit: error: file is not a folder"), std::string::npos) << on_file.errors;
    const RunResult deep = box.run("boardkit", {"kicad", "in.brd", "-o", "no/such/"});
    EXPECT_EQ(deep.status, 1);
    EXPECT_NE(deep.errors.find("boardkit: error: cannot make the folder no/such"), std::string::npos) << deep.errors;
    EXPECT_FALSE(box.exists("no"));
    // The board itself as the project's board: refused before anything is made.
    std::system(("mkdir " + shell_quoted(box.path("p")) + " && cp " + shell_quoted(box.path("in.brd")) + " " +
                 shell_quoted(box.path("p/in.kicad_pcb"))).c_str());
    const RunResult self = box.run("boardkit", {"kicad", "p/in.kicad_pcb", "-o", "p/"});
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.errors.find("is the input p/in.kicad_pcb"), std::string::npos) << self.errors;
    EXPECT_FALSE(box.exists("p/in.kicad_pro"));
    EXPECT_FALSE(box.exists("p/in.pretty"));
}

class KicadPlot : public ::testing::TestWithParam<KicadCase> {};

TEST_P(KicadPlot, CopperAgreesWithThePicture) {
    Sandbox box;
    box.write("in.brd", GetParam().board().bytes());
    expect_plot_agrees(box, "in.brd");
}

INSTANTIATE_TEST_SUITE_P(Boards, KicadPlot,
        ::testing::Values(KicadCase{"PadShapes", pad_shapes_board}, KicadCase{"SixteenLayers", sixteen_layers_board},
                KicadCase{"Zones", zones_board}, KicadCase{"TurnedTexts", turned_texts_board}),
        [](const auto& test) { return std::string(test.param.name); });

// The demo board's plot, also the picture of the README.
TEST(KicadPlot, TheDemoBoard) {
    Sandbox box;
    box.write("demo.brd", example("demo.brd"));
    expect_plot_agrees(box, "demo.brd", {"--picture", box.path("demo_kicad.png")});
    EXPECT_TRUE(box.exists("demo_kicad.png"));
}

// Lengths in exact millimetres with Y turned down, on the sheet: the board's
// (0,0) at the aux origin, a margin in from the page's corner; pads and names
// relative to their footprint, the reference above the pads; nets numbered
// as they first appear, strings escaped; an open edge on Dwgs.User.
TEST(KicadText, NumbersNetsAndEscapes) {
    Board b;
    Module m;
    m.timestamp = "1234ABCD";
    m.filename = "DIP";
    m.x = 1000;
    m.y = 2000;
    m.names = {{"U1", 60, 50}};
    m.pads = {{"1", "ZED", 1, 60, 60, 35, 1100, 1900}, {"2", "ALPHA", 4, 33, 17, 0, -1, 2001},
              {"3", "ZED", 3, 70, 50, 31, 1000, 2000}};
    b.modules = {m};
    b.texts = {{std::string("a\"b\\c\x01\x82", 7), 0x10, 30, 40, 3, 0, 7, -9}};
    b.edges = {edge(0, 0, true), edge(3, -32768)};
    Sandbox box;
    box.write("in.brd", b.bytes());
    const RunResult r = box.run("boardkit", {"kicad", "in.brd", "-o", "out.kicad_pcb"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string text = box.read_text("out.kicad_pcb");
    for (const char* line : {
                 "(kicad_pcb (version 20211014) (generator boardkit)\n",
                 "  (net 0 \"\")\n  (net 1 \"ZED\")\n  (net 2 \"ALPHA\")\n",
                 "  (paper \"A0\" portrait)\n",
                 "    (aux_axis_origin 25.8318 78.74)\n    (grid_origin 25.8318 78.74)\n",
                 "  (footprint \"DIP\" (layer \"F.Cu\")\n    (at 51.2318 27.94)\n    (property \"Timestamp\" \"1234ABCD\")\n",
                 "(fp_text reference \"U1\" (at -11.2776 -1.778) (layer \"F.SilkS\")\n"
                 "      (effects (font (size 1.524 1.27) (thickness 0.1905)))\n",
                 "    (pad \"1\" thru_hole circle (at 2.54 2.54) (size 1.524 1.524) (drill 0.889) (layers *.Cu *.Mask) "
                 "(net 1 \"ZED\"))\n",
                 "    (pad \"2\" smd rect (at -25.4254 -0.0254) (size 0.8382 0.4318) (layers \"F.Cu\" \"F.Paste\" "
                 "\"F.Mask\") (net 2 \"ALPHA\"))\n",
                 "    (pad \"3\" thru_hole oval (at 0 0) (size 1.778 1.27) (drill 0.7874)",
                 "  (gr_line (start 25.8318 78.74) (end 25.908 911.0472) (layer \"Dwgs.User\") (width 0.1))\n",
                 "  (gr_text \"a\\\"b\\\\c\\x01\xc3\xa9\" (at 26.0096 78.9686 270) (layer \"B.Cu\")\n"
                 "    (effects (font (size 1.016 0.762) (thickness 0.127)) (justify right bottom mirror))\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    EXPECT_NE(r.errors.find("boardkit: warning: in.brd: board edge 1 from 0,0 to 3,-32768 is open (its last point is "
                            "not its first): drawn on Dwgs.User, not on the outline\n"),
            std::string::npos) << r.errors;
}

// Lengths beyond 1664 mm (65,535 mils) on the sheet of a board spanning
// the whole 16-bit range, with the places of whole, three- and four-place
// millimetres.
TEST(KicadText, LengthsAcrossTheWholeRange) {
    Board b;
    b.edges = frame(-32768, -32768, 32767, 32767);
    b.tracks = {point(1, 10, -32000, 0, 0, false), point(1, 10, 32000, 0)};
    Sandbox box;
    box.write("in.brd", b.bytes());
    const RunResult r = box.run("boardkit", {"kicad", "in.brd"});
    ASSERT_EQ(r.status, 0) << r.errors;
    for (const char* line : {
                 "  (paper \"User\" 1715.389 1715.389)\n",
                 "  (gr_line (start 25.4 1689.989) (end 1689.989 1689.989) (layer \"Edge.Cuts\") (width 0.1))\n",
                 "  (gr_line (start 1689.989 25.4) (end 25.4 25.4) (layer \"Edge.Cuts\") (width 0.1))\n",
                 "  (segment (start 44.9072 857.6818) (end 1670.5072 857.6818) (width 0.254) (layer \"F.Cu\") (net 0))\n",
         })
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\nin:\n" << r.output;
}

// Copper layers: the header's count and every layer a track uses, made
// even; KiCad numbers the inner layers 1 up and the bottom 31.
TEST(KicadText, CopperLayers) {
    struct Case {
        std::uint8_t layer_top;
        int track_layer;
        const char* last_inner;  // nullptr: none
        const char* missing;
    } cases[] = {{1, 1, nullptr, "(1 \"In1.Cu\""},
                 {1, 3, "    (2 \"In2.Cu\" signal)\n    (31 \"B.Cu\" signal)\n", "In3.Cu"},
                 {2, 1, "    (2 \"In2.Cu\" signal)\n    (31 \"B.Cu\" signal)\n", "In3.Cu"},
                 {15, 1, "    (14 \"In14.Cu\" signal)\n    (31 \"B.Cu\" signal)\n", "In15.Cu"},
                 {40, 16, "    (14 \"In14.Cu\" signal)\n    (31 \"B.Cu\" signal)\n", "In15.Cu"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer_top * 100 + c.track_layer);
        Board b;
        b.layer_top = c.layer_top;
        b.tracks = {point(c.track_layer, 10, 0, 0, 0, false)};
        Sandbox box;
        box.write("in.brd", b.bytes());
        const RunResult r = box.run("boardkit", {"kicad", "in.brd"});
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.output.find("  (layers\n    (0 \"F.Cu\" signal)\n"), std::string::npos) << r.output;
        if (c.last_inner) {
            EXPECT_NE(r.output.find(c.last_inner), std::string::npos) << r.output;
        }
        EXPECT_EQ(r.output.find(c.missing), std::string::npos) << r.output;
    }
}

// What the file cannot carry as the board holds it is said once, counted.
TEST(KicadWarnings, SaidOnceEach) {
    Sandbox box;
    box.write("in.brd", pad_shapes_board().bytes());
    Board dots = vias_board();
    box.write("dots.brd", dots.bytes());
    const RunResult shapes = box.run("boardkit", {"kicad", "in.brd", "-o", "out.kicad_pcb"});
    ASSERT_EQ(shapes.status, 0) << shapes.errors;
    EXPECT_NE(shapes.errors.find("boardkit: warning: in.brd: 4 module names placed by the name rule"),
            std::string::npos) << shapes.errors;
    EXPECT_NE(shapes.errors.find("boardkit: warning: in.brd: 2 module outline records not carried"), std::string::npos)
            << shapes.errors;
    EXPECT_NE(shapes.errors.find("pad shape code 9 is not known"), std::string::npos) << shapes.errors;
    const RunResult no_drill = box.run("boardkit", {"kicad", "dots.brd", "-o", "dots.kicad_pcb"});
    EXPECT_NE(no_drill.errors.find("boardkit: warning: dots.brd: 3 one-point runs written as zero-length segments: "
                                   "without --drill no via hole is known\n"),
            std::string::npos) << no_drill.errors;
    box.write("in.drl", std::string(kViasDrill));
    const RunResult drilled = box.run("boardkit", {"kicad", "dots.brd", "--drill", "in.drl", "-o", "dots.kicad_pcb"});
    EXPECT_NE(drilled.errors.find("boardkit: warning: in.drl:7: tool 2 has no size"), std::string::npos) << drilled.errors;
    EXPECT_NE(drilled.errors.find("2 one-point runs written as zero-length segments: the drill file has no hole of "
                                  "their own under them\n"),
            std::string::npos) << drilled.errors;
    for (const RunResult* r : {&shapes, &no_drill, &drilled}) {
        std::size_t lines = 0;
        for (char c : r->errors) lines += c == '\n';
        EXPECT_LE(lines, 4u) << r->errors;
    }
}

// A via narrower than its hole is said by `check` as by `kicad`, in the
// same words; a run whose NetId names another net than the pads its copper
// reaches is said by `kicad`, which KiCad renames as it loads the board.
TEST(KicadWarnings, NarrowViasAndTheNetsKicadRenames) {
    Sandbox box;
    box.write("vias.brd", vias_board().bytes());
    box.write("vias.drl", std::string(kViasDrill));
    const char* narrow = "via at 500,500 is narrower than its hole: 30 mils of copper round a 40-mil hole";
    const RunResult check = box.run("boardkit", {"check", "vias.brd", "--drill", "vias.drl", "--tool", "2=0.04", "--json"});
    EXPECT_NE(check.errors.find(std::string("boardkit: warning: vias.brd: ") + narrow + "\n"), std::string::npos) << check.errors;
    EXPECT_NE(check.output.find(narrow), std::string::npos) << check.output;
    const RunResult kicad = box.run("boardkit", {"kicad", "vias.brd", "--drill", "vias.drl", "--tool", "2=0.04", "-o", "v.kicad_pcb"});
    EXPECT_NE(kicad.errors.find(std::string("boardkit: warning: vias.brd: ") + narrow + "\n"), std::string::npos) << kicad.errors;

    // Run 1 leaves pad A's pad, its NetId naming pad B; run 2 of B is right.
    Board b;
    Module m;
    m.filename = "PAIR";
    m.names = {{"J1"}};
    m.pads = {{"1", "A", 1, 60, 60, 30, 0, 0}, {"2", "B", 1, 60, 60, 30, 1000, 0}};
    b.modules = {m};
    b.tracks = {point(1, 10, 0, 0, b.net_id(0, 1), false), point(1, 10, 300, 0, b.net_id(0, 1)),
                point(1, 10, 1000, 0, b.net_id(0, 1), false), point(1, 10, 700, 0, b.net_id(0, 1))};
    b.edges = frame(-200, -200, 1200, 200);
    box.write("renamed.brd", b.bytes());
    const RunResult renamed = box.run("boardkit", {"kicad", "renamed.brd", "-o", "r.kicad_pcb"});
    ASSERT_EQ(renamed.status, 0) << renamed.errors;
    EXPECT_NE(renamed.errors.find("boardkit: warning: renamed.brd: run 1 is written as net B, but its copper reaches "
                                  "pads of A only: KiCad gives it net A as it loads the board\n"),
            std::string::npos) << renamed.errors;
    EXPECT_EQ(renamed.errors.find("run 2"), std::string::npos) << renamed.errors;
    const RunResult nets = python(box, "track_nets.py", {box.path("r.kicad_pcb")});
    EXPECT_EQ(nets.status, 0) << nets.output;
    EXPECT_NE(nets.output.find(" A\n"), std::string::npos) << nets.output;
}

// A run that cannot be done leaves no output and says why.
TEST(KicadErrors, NoOutputAndAReason) {
    Sandbox box;
    box.write("in.brd", zones_board().bytes());
    box.write("not.brd", std::string(48, 'x'));
    box.write("foreign.drl", std::string("M72\nMETRIC\nT1\nX1.5Y2.0\n"));
    box.write("in.drl", std::string(kViasDrill));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
            {{"kicad", "missing.brd", "-o", "out.kicad_pcb"}, 1, "boardkit: error: missing.brd: "},
            {{"kicad", "not.brd", "-o", "out.kicad_pcb"}, 1, "boardkit: error: not.brd: "},
            {{"kicad", "in.brd", "-o", "in.brd"}, 1, "boardkit: error: output in.brd is the input in.brd"},
            {{"kicad", "in.brd", "--drill", "missing.drl", "-o", "out.kicad_pcb"}, 1, "boardkit: error: cannot open missing.drl"},
            {{"kicad", "in.brd", "--drill", "foreign.drl", "-o", "out.kicad_pcb"}, 1, "boardkit: error: foreign.drl:2: "},
            {{"kicad", "in.brd", "--drill", "in.drl", "--tool", "x", "-o", "out.kicad_pcb"}, 2, "boardkit: error: --tool: x: not N=SIZE"},
            {{"kicad", "in.brd", "--tool", "1=0.03", "-o", "out.kicad_pcb"}, 2, "--drill"},
            {{"kicad", "-o", "out.kicad_pcb"}, 2, "BOARD"},
    };
    const Bytes board = box.read("in.brd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        const RunResult r = box.run("boardkit", c.args);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_FALSE(box.exists("out.kicad_pcb"));
        EXPECT_EQ(box.read("in.brd"), board);
    }
}

}  // namespace
