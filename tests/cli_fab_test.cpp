// boardkit fab, read back by gerbv: every Gerber and drill file of the set
// loads without a word from gerbv, and what it flashes, draws and drills is
// what `boardkit json` says the board holds. The netlist, the job file and
// the archive are checked where a board house's software reads them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <set>

#include "boardkit/export/fab_set.h"
#include "boardkit/export/ipc_netlist.h"
#include "boardkit/photoplot/gerber_writer.h"
#include "tests/support/board_builder.h"
#include "tests/support/gerbv.h"
#include "tests/support/runner.h"

using namespace fixture;
using boardkit::SetPainter;
using boardkit::SetSide;
using json = nlohmann::json;

namespace {

// The set's file that `painter` draws: the copper of `layer`, or the file
// of `side`; its path in the sandbox ("set/b.GTL").
std::string set_file(int copper_layers, SetPainter painter, SetSide side, int layer = 0, const std::string& base = "set/b") {
    for (const boardkit::SetLayer& l : boardkit::fab_set_layers(copper_layers))
        if (l.painter == painter && (painter == SetPainter::copper ? l.layer == layer : l.side == side))
            return base + l.extension;
    ADD_FAILURE() << "no such file in the set";
    return "";
}

// Every file of the set, as its base name and extension ("b.GTL"), the
// images (Gerber and drill files) alone when `images`.
std::vector<std::string> set_files(int copper_layers, bool images = false, const std::string& base = "b") {
    std::vector<std::string> files;
    for (const boardkit::SetLayer& l : boardkit::fab_set_layers(copper_layers))
        if (!images || !l.polarity.empty()) files.push_back(base + l.extension);
    return files;
}

Edge edge(int x, int y, bool first = false) {
    return {static_cast<std::uint8_t>(first ? 0 : 1), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

Track point(int layer, int width, int x, int y, std::uint16_t net = 0, bool continues = true, bool zone = false) {
    return {static_cast<std::uint8_t>(((layer - 1) << 4) | (zone ? 0x08 : 0) | (continues ? 0x01 : 0)),
            static_cast<std::uint8_t>(width), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), net};
}

// Every pad shape drilled and not, tracks on three layers, a zone, two
// dots (one on a hole of the drill file: a via), a closed outline and an
// open stroke of edge.
Board fab_board() {
    Board b;
    b.layer_top = 2;
    Module u1;
    u1.x = 1000;
    u1.y = 1000;
    u1.names = {{"U1", 60, 50}, {"VALUE", 50, 40}};
    u1.pads = {{"1", "GND", 1, 60, 60, 35, 600, 1200},  {"2", "VCC", 1, 80, 50, 30, 800, 1200},
               {"3", "GND", 2, 70, 40, 28, 1000, 1200}, {"4", "SIG", 3, 90, 50, 32, 1200, 1200},
               {"5", "", 4, 50, 30, 0, 600, 800},       {"6", "VCC", 5, 40, 120, 0, 800, 800},
               {"7", "SIG", 9, 66, 66, 20, 1000, 800},  {"8", "", 1, 50, 50, 0, 1200, 800}};
    Module j1;
    j1.x = -500;
    j1.y = 300;
    j1.names = {{"J1", 40, 30}};
    j1.pads = {{"1", "VCC", 2, 70, 70, 40, -500, 300}};
    b.modules = {u1, j1};
    b.edges = {edge(-800, 0, true), edge(1800, 0), edge(1800, 1600), edge(-800, 1600), edge(-800, 0),
               edge(0, 1500, true), edge(500, 1500)};
    const std::uint16_t gnd = b.net_id(0, 0), vcc = b.net_id(0, 1);
    b.tracks = {point(1, 12, -500, 300, vcc, false), point(1, 12, 800, 1200, vcc), point(1, 16, 800, 900, vcc),
                point(2, 20, 600, 1200, gnd, false), point(2, 20, 600, 1400, gnd), point(3, 10, 1000, 1400, gnd),
                point(2, 50, 100, 100, 0, false, true), point(2, 50, 700, 100, 0, true, true),
                point(1, 30, 300, 500, gnd, false), point(2, 25, 1500, 500, 0, false)};
    return b;
}

// T1 lies on pad 1 of U1 (35 mils), T2 on the dot at 300,500: a via.
constexpr char kDrill[] = "M72\r\nT1\r\nX006Y012\r\nT2\r\nX003Y005\r\nM30\r\n";

std::string inches(long mils) {
    char s[32];
    std::snprintf(s, sizeof s, "%.4f", mils / 1000.0);
    return s;
}

std::string pad_aperture(const json& p, int grow) {
    const long x = p["size_x"].get<long>() + grow, y = p["size_y"].get<long>() + grow;
    const std::string shape = p["shape"];
    if (shape == "round" && p["size_x"] == p["size_y"]) return "C," + inches(x);
    if (shape == "round" || shape == "obround") return "O," + inches(x) + "X" + inches(y);
    return "R," + inches(x) + "X" + inches(y);
}

std::string circle(long mils) { return "C," + inches(mils); }

constexpr int kDefaultGuard = 4;  // mils, without --mask-guard

struct Want {
    std::map<std::string, std::vector<PlotMark>> files;
    void add(const std::string& file, PlotMark m) { files[file].push_back(m); }
};

// A hole of the drill file on no pad, and its size: a via.
struct Via {
    long x = 0, y = 0, drill = 0;
};

// What each file must show, from the board's JSON (`layers` copper layers).
Want expected_marks(const json& board, int guard, int layers, std::optional<Via> via_hole) {
    Want w;
    auto copper = [&](int layer) { return set_file(layers, SetPainter::copper, SetSide::whole, layer); };
    const std::string drill = set_file(layers, SetPainter::plated_drill, SetSide::whole);
    const long via_x = via_hole ? via_hole->x : 0, via_y = via_hole ? via_hole->y : 0;
    for (const json& m : board["modules"])
        for (const json& p : m["pads"]) {
            const bool plated = p["plated_hole"];
            const long x = p["x"], y = p["y"];
            for (int layer = 1; layer <= (plated ? layers : 1); ++layer)
                w.add(copper(layer), {'F', x, y, pad_aperture(p, 0)});
            w.add(set_file(layers, SetPainter::mask, SetSide::top), {'F', x, y, pad_aperture(p, guard)});
            if (p["shape"] == "smd") w.add(set_file(layers, SetPainter::paste, SetSide::top), {'F', x, y, pad_aperture(p, 0)});
            if (plated) {
                w.add(set_file(layers, SetPainter::mask, SetSide::bottom), {'F', x, y, pad_aperture(p, guard)});
                w.add(drill, {'F', x, y, circle(p["drill"])});
            }
        }
    if (via_hole) w.add(drill, {'F', via_x, via_y, circle(via_hole->drill)});
    for (const json& run : board["runs"]) {
        const json& pts = run["points"];
        if (pts.size() == 1) {
            const bool via = via_hole && pts[0]["x"] == via_x && pts[0]["y"] == via_y;  // copper on every layer
            for (int layer = 1; layer <= layers; ++layer)
                if (via || layer == pts[0]["layer"])
                    w.add(copper(layer), {'F', pts[0]["x"], pts[0]["y"], circle(pts[0]["width"])});
        }
        for (std::size_t i = 1; i < pts.size(); ++i)
            w.add(copper(pts[i]["layer"].get<int>()), {'D', pts[i]["x"], pts[i]["y"], circle(pts[i]["width"])});
    }
    const json& frame = board["edges"][0]["points"];
    for (std::size_t i = 1; i < frame.size(); ++i)
        w.add(set_file(layers, SetPainter::outline, SetSide::whole), {'D', frame[i]["x"], frame[i]["y"], circle(4)});
    for (auto& [file, marks] : w.files) std::sort(marks.begin(), marks.end());
    return w;
}

json board_json(const Sandbox& box, const std::string& board) {
    const RunResult r = box.run("boardkit", {"json", board});
    EXPECT_EQ(r.status, 0) << r.errors;
    return json::parse(r.output);
}

TEST(FabTest, GerbvReadsEveryFileAsTheBoardHoldsIt) {
    Sandbox box;
    box.write("b.brd", fab_board().bytes());
    box.write("b.drl", std::string(kDrill));
    const RunResult r = box.run("boardkit", {"fab", "b.brd", "-o", "set", "--drill", "b.drl", "--tool", "2=0.030",
                                             "--mask-guard", "6"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors,
              "boardkit: warning: b.brd: pad shape code 9 is not known (1 pad, the first pad 7 of module U1): drawn round\n"
              "boardkit: warning: b.brd: the via at 300,500 has a ring of 0 mils round its 30-mil hole\n"
              "boardkit: warning: b.brd: edge polyline 2 (2 points, from 0,1500) is open: left out of the outline\n");
    for (const std::string& f : set_files(3)) EXPECT_TRUE(box.exists("set/" + f)) << f;
    const Want want = expected_marks(board_json(box, "b.brd"), 6, 3, Via{300, 500, 30});
    for (const auto& [file, marks] : want.files) EXPECT_EQ(gerbv_marks(box, file), marks) << file;
    // The silkscreen's strokes are the references above their pads; then
    // the top mask's openings clear it.
    const std::string legend_file = set_file(3, SetPainter::legend, SetSide::top);
    std::vector<PlotMark> legend = gerbv_marks(box, legend_file), openings;
    ASSERT_FALSE(legend.empty());
    for (const PlotMark& m : legend) {
        if (m.op == 'F') openings.push_back(m);
        else EXPECT_TRUE(m.y > 1230 || (m.y > 335 && m.y < 450)) << m;
    }
    EXPECT_EQ(openings, gerbv_marks(box, set_file(3, SetPainter::mask, SetSide::top)));
    const std::string text = box.read_text(legend_file);
    EXPECT_LT(text.find("%LPC*%"), text.find("D03*")) << text;
}

// The demo board's set, as a user makes it: gerbv loads every file without
// a word; the masks, the outline and the holes are the board's (its copper
// holds texts in the stroke font, which the fixture above leaves out).
TEST(FabTest, TheDemoBoardsSetLoadsInGerbv) {
    Sandbox box;
    box.write("b.brd", example("demo.brd"));
    box.write("b.drl", example_text("demo.drl"));
    const RunResult r = box.run("boardkit", {"fab", "b.brd", "-o", "set", "--drill", "b.drl"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const Want want = expected_marks(board_json(box, "b.brd"), kDefaultGuard, 2, std::nullopt);
    for (const boardkit::SetLayer& l : boardkit::fab_set_layers(2)) {
        // The bottom paste is empty (gerbv's RS-274-X export of an empty
        // picture crashes, its own fault): EmptyLayersLoadInGerbv reads it.
        if (l.polarity.empty() || (l.painter == SetPainter::paste && l.side == SetSide::bottom)) continue;
        const std::string f = "set/b" + l.extension;
        // Copper and legend hold texts in the stroke font: not empty is all they must be here.
        if (l.painter == SetPainter::copper || l.painter == SetPainter::legend) EXPECT_FALSE(gerbv_marks(box, f).empty()) << f;
        else EXPECT_EQ(gerbv_marks(box, f), want.files.count(f) ? want.files.at(f) : std::vector<PlotMark>{}) << f;
    }
}

// A board with nothing on it makes a set of empty layers, which gerbv
// still takes as RS-274-X files and draws without a word.
TEST(FabTest, EmptyLayersLoadInGerbv) {
    Sandbox box;
    box.write("b.brd", Board{}.bytes());
    const RunResult r = box.run("boardkit", {"fab", "b.brd", "-o", "set", "--outline-margin", "50"});
    ASSERT_EQ(r.status, 0) << r.errors;
    for (const std::string& f : set_files(2, true)) {
        // gerbv's RS-274-X export of an empty picture crashes (its own fault): the picture only.
        const RunResult g = box.run(kGerbv, {"-x", "png", "-o", f + ".png", "set/" + f});
        EXPECT_EQ(g.status, 0) << f;
        EXPECT_EQ(g.output + g.errors, "") << f;
    }
}

// With --x2 the attributes are real blocks; nothing else changes. (gerbv
// does not know the blocks and says so: that is why comments are the
// default.)
TEST(FabTest, X2BlocksInPlaceOfComments) {
    Sandbox box;
    box.write("b.brd", fab_board().bytes());
    for (const char* dir : {"plain", "x2"}) {
        std::vector<std::string> args = {"fab", "b.brd", "-o", dir, "--no-vias"};
        if (std::string(dir) == "x2") args.push_back("--x2");
        ASSERT_EQ(box.run("boardkit", args).status, 0);
    }
    for (const boardkit::SetLayer& l : boardkit::fab_set_layers(3)) {
        if (l.polarity.empty() || l.painter == SetPainter::plated_drill || l.painter == SetPainter::unplated_drill) continue;
        const std::string f = "b" + l.extension;
        std::string text = box.read_text(std::string("plain/") + f), blocks;
        for (std::size_t from = 0, end; from < text.size(); from = end + 1) {
            end = text.find('\n', from);
            const std::string line = text.substr(from, end - from);
            if (line.rfind("G04 #@! ", 0) == 0) {
                blocks += '%';
                blocks.append(line, 8);
                blocks += "%\n";
            } else {
                blocks += line;
                blocks += '\n';
            }
        }
        EXPECT_EQ(box.read_text(std::string("x2/") + f), blocks) << f;
        EXPECT_NE(blocks.find("%TF.FileFunction,"), std::string::npos) << f;
    }
}

// A bottom text reads from below: the same strokes as on the top, mirrored
// across the box the text fills on the top.
TEST(FabTest, BottomTextsAreMirrored) {
    for (const std::uint8_t turns : {0, 1}) {
        SCOPED_TRACE(turns);
        Sandbox box;
        Board b;
        b.texts = {{"BOT", 0x00, 40, 50, turns, 0, 500, 500}, {"BOT", 0x10, 40, 50, turns, 0, 500, 500}};
        box.write("b.brd", b.bytes());
        const RunResult r = box.run("boardkit", {"fab", "b.brd", "-o", "set", "--outline-margin", "50"});
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::vector<PlotMark> top = gerbv_marks(box, set_file(2, SetPainter::copper, SetSide::top, 1)),
                                    bottom = gerbv_marks(box, set_file(2, SetPainter::copper, SetSide::bottom, 2));
        ASSERT_FALSE(top.empty());
        ASSERT_EQ(top.size(), bottom.size());
        // Along the text: x when level, y when turned a quarter.
        auto along = [&](const PlotMark& m) { return turns == 0 ? m.x : m.y; };
        long low = along(top[0]), high = along(top[0]);
        for (const PlotMark& m : top) low = std::min(low, along(m)), high = std::max(high, along(m));
        EXPECT_GE(low, 500);
        std::vector<PlotMark> mirrored;
        for (PlotMark m : top) {
            (turns == 0 ? m.x : m.y) = low + high - along(m);
            mirrored.push_back(m);
        }
        std::sort(mirrored.begin(), mirrored.end());
        EXPECT_EQ(bottom, mirrored);
    }
}

// The netlist's fixed columns: through-hole and surface pads, a pad on no
// net, a reference cut to its six characters.
TEST(FabTest, NetlistRecords) {
    Sandbox box;
    Board b;
    Module m;
    m.names = {{"CONNECTOR1"}};
    m.pads = {{"1", "DATA_BUS", 1, 60, 60, 35, 100, 100}, {"2", "CLK", 2, 60, 40, 35, 200, -100},
              {"10", "CLK", 4, 50, 30, 0, 300, 100}, {"11", "", 1, 50, 50, 0, 400, 100}};
    b.modules = {m};
    box.write("b.brd", b.bytes());
    const RunResult r = box.run("boardkit", {"fab", "b.brd", "-o", "set", "--outline-margin", "50"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string ipc = box.read_text("set/b.ipc");
    for (const char* record : {
             "\n317DATA_BUS         CONNEC-1    D0350PA00X+001000Y+001000X0600Y0000R000 S0\n",
             "\n317CLK              CONNEC-2    D0350PA00X+002000Y-001000X0600Y0400R000 S0\n",
             "\n327CLK              CONNEC-10         A01X+003000Y+001000X0500Y0300R000 S2\n",
             "\n327N/C              CONNEC-11         A01X+004000Y+001000X0500Y0000R000 S2\n999\n"})
        EXPECT_NE(ipc.find(record), std::string::npos) << record << "\n" << ipc;
    // Every record's soldermask field in columns 73-74, its last.
    for (std::size_t from = 0, end; (end = ipc.find('\n', from)) != std::string::npos; from = end + 1)
        if (ipc[from] == '3') {
            EXPECT_EQ(end - from, 74u) << ipc.substr(from, end - from);
            EXPECT_EQ(ipc[from + 72], 'S') << ipc.substr(from, end - from);
        }
}

// A board's texts holding what ends a Gerber block or comment (*, %) and
// line breaks: gerbv reads every file whole, the netlist keeps one record
// a pad, and the job file is JSON.
TEST(FabTest, HostileTextsStayInTheirFields) {
    Sandbox box;
    Board b;
    b.name = "L*M02*%";
    Module m;
    m.names = {{"R*%\n1"}};
    m.pads = {{"1", "A\nB*%", 1, 60, 60, 35, 100, 100}, {"2\n", "A\rB*%", 4, 50, 30, 0, 300, 100}};
    b.modules = {m};
    b.edges = {edge(-100, -100, true), edge(500, -100), edge(500, 300), edge(-100, 300), edge(-100, -100)};
    box.write("b.brd", b.bytes());
    const RunResult r = box.run("boardkit", {"fab", "b.brd", "-o", "set"});
    ASSERT_EQ(r.status, 0) << r.errors;
    for (const std::string& f : set_files(2, true)) {
        if ("set/" + f == set_file(2, SetPainter::paste, SetSide::bottom)) continue;  // empty, as above
        const std::vector<PlotMark> marks = gerbv_marks(box, "set/" + f);
        if (f == "b.GTL" || f == "b.GTS") {
            EXPECT_EQ(marks.size(), 2u) << f;
        }
    }
    const std::string ipc = box.read_text("set/b.ipc");
    EXPECT_EQ(std::count(ipc.begin(), ipc.end(), '\n'), 10 + 2 + 1) << ipc;
    // Two nets that read alike once made printable stay two nets.
    EXPECT_NE(ipc.find("\n317A?B*%  "), std::string::npos) << ipc;
    EXPECT_NE(ipc.find("\n327A?B*%~1"), std::string::npos) << ipc;
    EXPECT_TRUE(json::accept(box.read_text("set/b.gbrjob")));
}

// pcb-rnd's importer, the one a board house's open tools share, loads the
// netlist whole: every part and every net of the board.
TEST(FabTest, PcbRndLoadsEveryPartAndNet) {
    struct Case {
        const char* what;
        Bytes board;
        std::vector<std::string> options;
        std::size_t parts, nets;
    };
    const std::vector<Case> cases = {
        {"the demo board", example("demo.brd"), {"--drill", "b.drl"}, 5, 4},
        // pcb-rnd gathers the vias into one part of its own, "VIA".
        {"every pad shape, three layers, a via", fab_board().bytes(), {"--drill", "b.drl", "--tool", "2=0.030"}, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.write("b.brd", c.board);
        box.write("b.drl", std::string(c.what)[0] == 't' ? example_text("demo.drl") : std::string(kDrill));
        std::vector<std::string> args = {"fab", "b.brd", "-o", "set"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(box.run("boardkit", args).status, 0);
        const RunResult r = box.run("/usr/bin/pcb-rnd", {"--gui", "batch"},
                                    "LoadIpc356From(" + box.path("set/b.ipc") + ")\nSaveTo(LayoutAs, " + box.path("b.lht") +
                                        ", lihata)\n", 60);
        EXPECT_EQ(r.status, 0) << r.errors;
        // No record is dropped (pcb-rnd's own board starts at 0,0: it tells of
        // features at negative places, and keeps them).
        EXPECT_EQ((r.output + r.errors).find("Ignoring"), std::string::npos) << r.output << r.errors;
        ASSERT_TRUE(box.exists("b.lht")) << r.output << r.errors;
        const std::string lht = box.read_text("b.lht");
        auto count = [&](const std::string& word) {
            std::size_t n = 0;
            for (std::size_t at = 0; (at = lht.find(word, at)) != std::string::npos; ++at) ++n;
            return n;
        };
        EXPECT_EQ(count("ha:subc."), c.parts);
        EXPECT_EQ(count("li:conn"), c.nets);
    }
}

// The job file, field by field: the header, the project with a GUID that
// a rerun of the same board gives again and another board does not, the
// board's size, layers, thickness and stack-up, and every other file of
// the set.
TEST(FabTest, JobFileFields) {
    Sandbox box;
    box.write("b.brd", fab_board().bytes());
    Board other = fab_board();
    other.modules[1].x += 10;
    box.write("o.brd", other.bytes());
    const std::string boardkit = shell_quoted(program_path("boardkit"));
    const RunResult r = box.run("/bin/sh", {"-c", "SOURCE_DATE_EPOCH=1700000000 " + boardkit +
                                                      " fab b.brd -o set --no-vias --thickness 0.8 && SOURCE_DATE_EPOCH=1700000000 " +
                                                      boardkit + " fab b.brd -o again --no-vias --thickness 0.8 && " + boardkit +
                                                      " fab o.brd -o other --no-vias"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string text = box.read_text("set/b.gbrjob");
    EXPECT_EQ(box.read_text("again/b.gbrjob"), text);
    const json job = json::parse(text), other_job = json::parse(box.read_text("other/o.gbrjob"));
    EXPECT_EQ(job["Header"]["GenerationSoftware"]["Application"], "boardkit");
    EXPECT_EQ(job["Header"]["CreationDate"], "2023-11-14T22:13:20Z");
    const json& specs = job["GeneralSpecs"];
    EXPECT_EQ(specs["ProjectId"]["Name"], "b");
    EXPECT_TRUE(std::regex_match(specs["ProjectId"]["GUID"].get<std::string>(),
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << specs["ProjectId"]["GUID"];
    EXPECT_NE(other_job["GeneralSpecs"]["ProjectId"]["GUID"], specs["ProjectId"]["GUID"]);
    EXPECT_FALSE(specs["ProjectId"]["Revision"].get<std::string>().empty());
    EXPECT_NEAR(specs["Size"]["X"].get<double>(), 2600 * 0.0254, 1e-6);
    EXPECT_NEAR(specs["Size"]["Y"].get<double>(), 1600 * 0.0254, 1e-6);
    EXPECT_EQ(specs["LayerNumber"], 3);
    EXPECT_DOUBLE_EQ(specs["BoardThickness"].get<double>(), 0.8);
    EXPECT_TRUE(specs.contains("Finish"));
    EXPECT_DOUBLE_EQ(other_job["GeneralSpecs"]["BoardThickness"].get<double>(), 1.6);
    // The stack-up: legend, mask, then copper and dielectric in turn, mask;
    // its thicknesses make up the board's.
    std::vector<std::string> types;
    double thickness = 0;
    for (const json& l : job["MaterialStackup"]) {
        types.push_back(l["Type"]);
        thickness += l.value("Thickness", 0.0);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"Legend", "SolderMask", "Copper", "Dielectric", "Copper", "Dielectric",
                                               "Copper", "SolderMask"}));
    EXPECT_NEAR(thickness, 0.8, 1e-3);
    std::map<std::string, std::string> functions;
    for (const json& f : job["FilesAttributes"]) functions[f["Path"]] = f["FileFunction"];
    for (const boardkit::SetLayer& l : boardkit::fab_set_layers(3)) {
        if (l.painter == SetPainter::job) continue;
        EXPECT_EQ(functions["b" + l.extension], l.function) << l.extension;
    }
    EXPECT_EQ(functions.size(), set_files(3).size() - 1);
}

// A via's hole is plated; the masks tent it unless --via-openings opens
// them, and the netlist says which (S3 covered, S0 open). A pad's hole as
// wide as its pad has no copper round it and goes to the non-plated file,
// as does a hole of the drill file on no pad; each tool says what its
// holes are for.
TEST(FabTest, HolesAndViasAsTheirCopperSays) {
    Board b = fab_board();
    b.modules[1].pads.push_back({"2", "", 1, 40, 40, 40, -300, 300});  // a hole as wide as its pad
    const std::string drill = "M72\r\nT1\r\nX006Y012\r\nT2\r\nX003Y005\r\nT3\r\nX015Y015\r\nM30\r\n";  // T3: on no pad
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "--via-openings" : "tented");
        Sandbox box;
        box.write("b.brd", b.bytes());
        box.write("b.drl", drill);
        std::vector<std::string> args = {"fab", "b.brd", "-o", "set", "--drill", "b.drl", "--tool", "2=0.030", "--tool", "3=0.125"};
        if (open) args.push_back("--via-openings");
        const RunResult r = box.run("boardkit", args);
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.errors.find("pad 2 of J1 at -300,300 has no ring: its 40-mil hole is as wide as its copper or wider"),
                  std::string::npos) << r.errors;
        const std::vector<PlotMark> unplated = gerbv_marks(box, "set/b-NPTH.drl");
        EXPECT_EQ(unplated, (std::vector<PlotMark>{{'F', -300, 300, circle(40)}, {'F', 1500, 1500, circle(125)}}));
        const std::string pth = box.read_text("set/b-PTH.drl"), npth = box.read_text("set/b-NPTH.drl");
        EXPECT_NE(pth.find("; #@! TA.AperFunction,Plated,PTH,ViaDrill\nT"), std::string::npos) << pth;
        EXPECT_NE(pth.find("; #@! TA.AperFunction,Plated,PTH,ComponentDrill\nT"), std::string::npos) << pth;
        EXPECT_NE(npth.find("; #@! TA.AperFunction,NonPlated,NPTH,ComponentDrill\nT"), std::string::npos) << npth;
        EXPECT_NE(npth.find("; #@! TA.AperFunction,NonPlated,NPTH,OtherDrill\nT"), std::string::npos) << npth;
        for (const SetSide side : {SetSide::top, SetSide::bottom}) {
            const std::vector<PlotMark> mask = gerbv_marks(box, set_file(3, SetPainter::mask, side));
            const bool at_via = std::any_of(mask.begin(), mask.end(), [](const PlotMark& m) { return m.x == 300 && m.y == 500; });
            EXPECT_EQ(at_via, open);
            // A mask's apertures are openings, not pads.
            EXPECT_EQ(box.read_text(set_file(3, SetPainter::mask, side)).find("AperFunction"), std::string::npos);
        }
        const std::string ipc = box.read_text("set/b.ipc");
        EXPECT_NE(ipc.find(std::string("VIA   -    MD0300PA00X+003000Y+005000X0300Y0000R000 S") + (open ? "0" : "3") + "\n"),
                  std::string::npos) << ipc;
        EXPECT_NE(ipc.find("\n317N/C              J1    -2    D0400UA00"), std::string::npos) << ipc;
    }
}

// A board without a closed outline is cut along its copper's extent plus
// the margin asked for; copper past a drawn outline is told of by place.
TEST(FabTest, OutlineMarginAndCopperPastTheOutline) {
    Sandbox box;
    Board b = fab_board();
    b.edges.resize(4);  // the frame left open
    box.write("b.brd", b.bytes());
    Board past = fab_board();
    past.edges[1].x = past.edges[2].x = 1100;  // the frame's right side through U1's pads
    box.write("past.brd", past.bytes());
    RunResult r = box.run("boardkit", {"fab", "b.brd", "-o", "set", "--no-vias", "--outline-margin", "100"});
    ASSERT_EQ(r.status, 0) << r.errors;
    // The copper reaches from J1's pad (-535) to the zone's right end and U1's pads (1245), and from the dot
    // at 300,500 and the zone (75) to the tracks at 1400 (1410); 100 mils round that.
    const std::vector<PlotMark> outline = gerbv_marks(box, set_file(3, SetPainter::outline, SetSide::whole));
    long x0 = outline.at(0).x, x1 = x0, y0 = outline.at(0).y, y1 = y0;
    for (const PlotMark& m : outline) x0 = std::min(x0, m.x), x1 = std::max(x1, m.x), y0 = std::min(y0, m.y), y1 = std::max(y1, m.y);
    const json job = json::parse(box.read_text("set/b.gbrjob"));
    EXPECT_NEAR(job["GeneralSpecs"]["Size"]["X"].get<double>(), (x1 - x0) * 0.0254, 1e-6);
    EXPECT_NEAR(job["GeneralSpecs"]["Size"]["Y"].get<double>(), (y1 - y0) * 0.0254, 1e-6);
    EXPECT_EQ(x0, -535 - 100);
    EXPECT_EQ(y1, 1410 + 100);
    r = box.run("boardkit", {"fab", "past.brd", "-o", "past", "--no-vias"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("boardkit: warning: past.brd: pad 4 of U1 at 1200,1200 passes the outline by 145 mils (and "), std::string::npos)
            << r.errors;
}

// A board's text in a Gerber comment or attribute: what would end a block
// or a parameter, the escape's backslash, control bytes and bytes from 0x7F
// up as \uXXXX; a comma only where it would part an attribute's fields.
TEST(FabTest, GerberStringEscapes) {
    struct Case {
        std::string text;
        bool field;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"DEMO    .PCB", false, "DEMO    .PCB"},
        {"L*M02*%", false, "L\\u002AM02\\u002A\\u0025"},
        {"a,b\\c", false, "a,b\\u005Cc"},
        {"a,b", true, "a\\u002Cb"},
        {std::string("R\n\x7f\xe9\0", 5), false, "R\\u000A\\u007F\\u00E9\\u0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(boardkit::gerber_string(c.text, c.field), c.escaped) << c.text;
}

// A net's name fills at most the record's 14 characters: a longer one is
// cut, and a cut that would meet another net's name ends in ~N instead.
TEST(FabTest, LongNetNamesStayApart) {
    boardkit::BoardModel board;
    for (const char* name : {"DATA_BUS_LINE_0", "DATA_BUS_LINE_1", "DATA_BUS_LINE_", "DATA_BUS_LIN~1", "SHORT"})
        board.nets.push_back({name, {}, 0});
    EXPECT_EQ(boardkit::ipc_net_names(board),
              (std::vector<std::string>{"DATA_BUS_LIN~2", "DATA_BUS_LIN~3", "DATA_BUS_LINE_", "DATA_BUS_LIN~1", "SHORT"}));
}

// A board from standard input names its set "board"; --force replaces a
// write-protected file of the set.
TEST(FabTest, StandardInputAndForce) {
    Sandbox box;
    box.write("b.brd", fab_board().bytes());
    ASSERT_EQ(box.run("/bin/mkdir", {"set"}).status, 0);
    box.write("set/board.GTL", std::string("old"));
    ASSERT_EQ(box.run("/bin/chmod", {"a-w", "set/board.GTL"}).status, 0);
    const RunResult r = box.run("/bin/sh", {"-c", shell_quoted(program_path("boardkit")) + " fab - -o set --force --no-vias <b.brd"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(box.run("boardkit", {"fab", "b.brd", "-o", "again", "--no-vias", "--name", "board"}).status, 0);
    for (const std::string& f : set_files(3, false, "board")) EXPECT_TRUE(box.exists("set/" + f)) << f;
    EXPECT_EQ(box.read_text("set/board.GTL"), box.read_text("again/board.GTL"));
}

// The job file is JSON that lists each Gerber and drill file once; the
// archive holds the set's files as written.
TEST(FabTest, JobFileAndArchive) {
    Sandbox box;
    box.write("b.brd", fab_board().bytes());
    const RunResult r = box.run("boardkit", {"fab", "b.brd", "-o", "out/set", "--name", "b", "--zip", "b.zip", "--no-vias"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const json job = json::parse(box.read_text("out/set/b.gbrjob"));
    EXPECT_EQ(job["GeneralSpecs"]["LayerNumber"], 3);
    EXPECT_NEAR(job["GeneralSpecs"]["Size"]["X"].get<double>(), 2600 * 0.0254, 1e-6);
    std::set<std::string> listed;
    for (const json& f : job["FilesAttributes"]) listed.insert(f["Path"].get<std::string>());
    std::vector<std::string> files = set_files(3);
    files.pop_back();  // the job file itself
    EXPECT_EQ(listed, std::set<std::string>(files.begin(), files.end()));
    for (const std::string& f : set_files(3)) {
        const RunResult unzip = box.run("/usr/bin/unzip", {"-p", "b.zip", f});
        EXPECT_EQ(unzip.status, 0) << f;
        EXPECT_EQ(unzip.output, box.read_text("out/set/" + f)) << f;
    }
}

// KiCad's own set of the exported board: its plotter's copper, its drill
// file's holes and its netlist's records agree with the set's.
TEST(FabTest, KicadAgrees) {
    struct Case {
        const char* what;
        Bytes board;
        std::string drill;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"the demo board", example("demo.brd"), example_text("demo.drl"), {}},
        {"every pad shape, three layers, a via", fab_board().bytes(), kDrill, {"--tool", "2=0.030"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.write("b.brd", c.board);
        box.write("b.drl", c.drill);
        std::vector<std::string> words = {std::string(BOARDKIT_KICAD_DIR) + "/fab_compare.py", program_path("boardkit"),
                                          box.path("b.brd"), box.path("compare"), "--drill", box.path("b.drl")};
        words.insert(words.end(), c.options.begin(), c.options.end());
        std::string command = "/usr/bin/python3";
        for (const std::string& w : words) {
            command += ' ';
            command += shell_quoted(w);
        }
        command += " >";
        command += shell_quoted(box.path("compare.out"));
        command += " 2>&1";
        const int status = std::system(command.c_str());
        const std::string out = box.exists("compare.out") ? box.read_text("compare.out") : "";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        EXPECT_NE(out.find("KiCad agrees"), std::string::npos) << out;
        EXPECT_NE(out.find("L2 "), std::string::npos) << out;
    }
}

// pcb-stackup, the renderer board houses' online viewers are built on:
// whats-that-gerber names each file's layer from its name, every file
// converts without a warning, and the set renders as a top and a bottom.
TEST(FabTest, PcbStackupNamesAndRendersEveryLayer) {
    const std::string browser_dir = BOARDKIT_BROWSER_DIR;
    ASSERT_EQ(std::system(("test -d " + shell_quoted(browser_dir + "/node_modules/pcb-stackup")).c_str()), 0)
            << "pcb-stackup is missing: run `npm ci` in " << browser_dir;
    for (const auto& [what, board] : {std::pair{"the demo board", example("demo.brd")}, std::pair{"three layers", fab_board().bytes()}}) {
        SCOPED_TRACE(what);
        Sandbox box;
        box.write("b.brd", board);
        ASSERT_EQ(box.run("boardkit", {"fab", "b.brd", "-o", "set", "--no-vias"}).status, 0);
        std::string command = "node ";
        for (const std::string& w : {browser_dir + "/fab_stackup.js", box.path("set"), std::string("b"), box.path("top.svg"),
                                     box.path("bottom.svg")}) {
            command += shell_quoted(w);
            command += ' ';
        }
        command += ">";
        command += shell_quoted(box.path("stackup.out"));
        command += " 2>&1";
        const int status = std::system(command.c_str());
        const std::string out = box.exists("stackup.out") ? box.read_text("stackup.out") : "";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
        const std::size_t files = set_files(std::string(what) == "three layers" ? 3 : 2, true).size();
        std::size_t named = 0;
        for (std::size_t at = 0; (at = out.find(", as a ", at)) != std::string::npos; ++at) ++named;
        EXPECT_EQ(named, files) << out;
        for (const char* svg : {"top.svg", "bottom.svg"}) {
            const RunResult r = box.run("/usr/bin/rsvg-convert", {"-o", std::string(svg) + ".png", svg});
            EXPECT_EQ(r.status, 0) << svg << r.errors;
        }
    }
}

// What the other subcommands refuse is refused here: the set already in
// the folder stays as it was, and no file is added.
TEST(FabTest, BadInputLeavesTheFolderAsItWas) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
        int status = 1;
    };
    const std::vector<Case> cases = {
        {"not a board", {"fab", "junk.brd", "-o", "set"}, "junk.brd: "},
        {"no such board", {"fab", "none.brd", "-o", "set"}, "none.brd: "},
        {"a bad drill file", {"fab", "b.brd", "-o", "set", "--drill", "bad.drl"}, "bad.drl:2: "},
        {"a tool without a size", {"fab", "b.brd", "-o", "set", "--drill", "via.drl"}, "via.drl:3: tool 2 has no size"},
        {"a file of the set is a folder", {"fab", "b.brd", "-o", "set", "--name", "c", "--no-vias"},
         "cannot create set/c-PTH.drl"},
        {"the folder is a file", {"fab", "b.brd", "-o", "b.drl", "--no-vias"}, "b.drl is not a folder"},
        {"the archive is the board", {"fab", "b.brd", "-o", "set", "--zip", "b.brd"}, "output b.brd is the input b.brd"},
        {"a name with a folder", {"fab", "b.brd", "-o", "set", "--name", "x/y"}, "--name: not a file name", 2},
        {"a write-protected file of the set", {"fab", "b.brd", "-o", "set", "--name", "p", "--no-vias"},
         "set/p.GTL is write-protected (--force replaces it)"},
        {"no closed outline", {"fab", "open.brd", "-o", "set", "--no-vias"},
         "open.brd: no closed outline to cut the board along (none of its 1 edge polylines is closed): close the "
         "board's edge, or give --outline-margin MILS to cut the copper's extent plus MILS"},
        {"vias without a drill file", {"fab", "b.brd", "-o", "set"},
         "b.brd: the one-point run at 300,500 (and 1 more) looks like a via, and no drill file sizes its hole: give the "
         "drill file with --drill, or --no-vias if the board has none"},
        {"a drill file and no vias", {"fab", "b.brd", "-o", "set", "--drill", "b.drl", "--no-vias"}, "--drill excludes --no-vias", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        const RunResult mk = box.run("/bin/mkdir", {"-p", "set/c-PTH.drl"});
        ASSERT_EQ(mk.status, 0);
        box.write("b.brd", fab_board().bytes());
        box.write("junk.brd", std::string("not a board at all"));
        Board open = fab_board();
        open.edges.resize(4);  // the frame without its last point
        box.write("open.brd", open.bytes());
        box.write("bad.drl", std::string("M72\nX01Y01\nM30\n"));
        box.write("via.drl", std::string("M72\nT2\nX09Y09\nM30\n"));
        box.write("b.drl", std::string(kDrill));
        box.write("set/b.GTL", std::string("old"));
        box.write("set/c.GTL", std::string("old"));
        box.write("set/p.GTL", std::string("old"));
        ASSERT_EQ(box.run("/bin/chmod", {"a-w", "set/p.GTL"}).status, 0);
        const RunResult r = box.run("boardkit", c.args);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_NE(r.errors.find(std::string("boardkit: error: ") + c.message), std::string::npos) << r.errors;
        EXPECT_EQ(box.read_text("set/b.GTL"), "old");
        EXPECT_EQ(box.read_text("set/c.GTL"), "old");
        EXPECT_EQ(box.read_text("set/p.GTL"), "old");
        const RunResult ls = box.run("/bin/ls", {"-A", "set"});
        EXPECT_EQ(ls.output, "b.GTL\nc-PTH.drl\nc.GTL\np.GTL\n");
        EXPECT_FALSE(box.exists("b.zip"));
    }
}

}  // namespace
