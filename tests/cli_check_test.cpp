// boardkit check end to end: boards with planted faults, what the check
// says of each, its text, its exit statuses and its errors; and the same
// boards, with the example boards, held against KiCad's own DRC on their
// KiCad export (tests/check/drc_compare.py under KiCad's Python).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/runner.h"

using namespace fixture;
using nlohmann::json;

namespace {

const std::string kScripts = BOARDKIT_CHECK_DIR;
constexpr char kPython[] = "/usr/bin/python3";  // the Python that KiCad's module is built for

// KiCad's DRC against the check of `board` (and its drill file), as the
// comparison script reports it.
RunResult drc_compare(const Sandbox& box, const std::string& board, const std::string& drill = "") {
    std::string command = std::string(kPython) + " " + shell_quoted(kScripts + "/drc_compare.py") + " " +
                          shell_quoted(program_path("boardkit")) + " " + shell_quoted(box.path(board)) + " " + shell_quoted(box.path(""));
    if (!drill.empty()) command += " " + shell_quoted(box.path(drill));
    command += " >" + shell_quoted(box.path("drc.out")) + " 2>&1";
    const int status = std::system(command.c_str());
    RunResult r;
    r.output = box.exists("drc.out") ? box.read_text("drc.out") : "";
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

Pad pad(const char* name, const char* net, int x, int y, std::uint8_t shape = 1, std::uint8_t drill = 35) {
    Pad p;
    p.name = name;
    p.net = net;
    p.shape = shape;
    p.drill = drill;
    p.x = static_cast<std::int16_t>(x);
    p.y = static_cast<std::int16_t>(y);
    return p;
}

Module part(const char* ref, std::vector<Pad> pads) {
    Module m;
    m.names = {{ref}};
    m.pads = std::move(pads);
    return m;
}

constexpr std::uint8_t kStart = 0x00, kNext = 0x01, kZone = 0x08;
std::uint8_t on_layer(int layer, std::uint8_t kind) { return static_cast<std::uint8_t>((layer - 1) << 4 | kind); }

Track point(std::uint8_t ltc, int x, int y, std::uint16_t net, std::uint8_t width = 12) {
    return {ltc, width, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), net};
}

// A straight track of `points` on a layer.
void track(Board& b, int layer, std::vector<std::pair<int, int>> points, std::uint16_t net, bool zone = false) {
    for (std::size_t i = 0; i < points.size(); ++i)
        b.tracks.push_back(point(on_layer(layer, static_cast<std::uint8_t>((i ? kNext : kStart) | (zone ? kZone : 0))),
                                 points[i].first, points[i].second, net));
}

// Two pads of A joined on layer 1, the board every fault is planted in.
Board two_pads() {
    Board b;
    b.modules = {part("R1", {pad("1", "A", 1000, 1000), pad("2", "A", 2000, 1000)})};
    track(b, 1, {{1000, 1000}, {2000, 1000}}, b.net_id(0, 0));
    return b;
}

struct Planted {
    const char* what;
    Board board;
    int shorts, mismatches, unknown_ids, opens, dangling, landed_percent;
};

std::vector<Planted> planted() {
    std::vector<Planted> out;
    out.push_back({"clean", two_pads(), 0, 0, 0, 0, 0, 100});
    {
        // A GND zone on layer 2 from a GND pad across a VCC pad.
        Board b;
        b.modules = {part("C1", {pad("1", "VCC", 1000, 1000), pad("2", "GND", 2000, 1000)}),
                     part("C2", {pad("1", "VCC", 1000, 2000), pad("2", "GND", 2000, 2000)})};
        track(b, 1, {{1000, 1000}, {1000, 2000}}, b.net_id(0, 0));
        track(b, 2, {{2000, 2000}, {2000, 1000}, {1000, 1000}}, b.net_id(0, 1), true);
        out.push_back({"zone across two nets", b, 1, 0, 0, 0, 0, 100});
    }
    {
        Board b = two_pads();
        track(b, 1, {{2000, 1000}, {2400, 1600}}, b.net_id(0, 1));
        out.push_back({"track from a pad to nowhere", b, 0, 0, 0, 0, 1, 75});
    }
    {
        Board b;
        b.modules = {part("R1", {pad("1", "A", 1000, 1000), pad("2", "A", 2000, 1000)})};
        track(b, 1, {{1000, 1000}, {1450, 1000}}, b.net_id(0, 0));
        track(b, 1, {{1550, 1000}, {2000, 1000}}, b.net_id(0, 0));
        out.push_back({"net cut in two", b, 0, 0, 0, 1, 2, 50});
    }
    {
        Board b = two_pads();
        b.modules.push_back(part("R2", {pad("1", "B", 1000, 2000), pad("2", "B", 2000, 2000)}));
        track(b, 1, {{1000, 2000}, {2000, 2000}}, b.net_id(1, 0));
        b.tracks[1].net = b.tracks[0].net = b.net_id(1, 1);  // R1's track names a pad of B
        out.push_back({"track naming the wrong pad", b, 0, 1, 0, 0, 0, 100});
    }
    {
        // Routes of no net, 200 mils off the pads they were drawn for.
        Board b;
        b.modules = {part("R1", {pad("1", "A", 1000, 1000), pad("2", "A", 2000, 1000)}),
                     part("R2", {pad("1", "B", 1000, 2000), pad("2", "B", 2000, 2000)})};
        track(b, 1, {{1000, 1200}, {2000, 1200}}, 0);
        track(b, 2, {{1000, 2200}, {1500, 2400}, {2000, 2200}}, 0);
        out.push_back({"route import missing its pads", b, 0, 0, 0, 2, 4, 0});
    }
    {
        Board b = two_pads();
        track(b, 2, {{1000, 1000}, {1000, 1500}}, 999);
        out.push_back({"NetId naming no pad", b, 0, 0, 1, 0, 1, 75});
    }
    {
        // Tracks of A and of B crossing away from every pad.
        Board b = two_pads();
        b.modules.push_back(part("R2", {pad("1", "B", 1000, 2000), pad("2", "B", 2000, 2000)}));
        track(b, 1, {{1000, 2000}, {2000, 2000}}, b.net_id(1, 0));
        track(b, 2, {{1200, 1300}, {1800, 1700}}, b.net_id(0, 0));
        track(b, 2, {{1200, 1700}, {1800, 1300}}, b.net_id(1, 0));
        out.push_back({"two nets' tracks touching away from the pads", b, 1, 0, 0, 2, 4, 50});
    }
    {
        // A run from a pad whose loose start hides behind a first segment
        // of no length, and one whose first segment lies on its next.
        Board b = two_pads();
        track(b, 1, {{1500, 1400}, {1500, 1400}, {1500, 1000}}, b.net_id(0, 0));
        track(b, 1, {{1600, 1200}, {1600, 1400}, {1600, 1000}}, b.net_id(0, 0));
        out.push_back({"loose starts behind the run's own segments", b, 0, 0, 0, 0, 2, 66});
    }
    return out;
}

TEST(CliCheck, PlantedFaultsAreFoundAndKiCadAgrees) {
    for (const Planted& c : planted()) {
        Sandbox box;
        box.write("board.brd", c.board.bytes());
        const RunResult r = box.run("boardkit", {"check", "board.brd", "--json"});
        const json j = json::parse(r.output);
        const json& s = j["summary"];
        EXPECT_EQ(s["shorts"], c.shorts) << c.what;
        EXPECT_EQ(s["mismatches"], c.mismatches) << c.what;
        EXPECT_EQ(s["unknown_net_ids"], c.unknown_ids) << c.what;
        EXPECT_EQ(s["opens"], c.opens) << c.what;
        EXPECT_EQ(s["dangling_ends"], c.dangling) << c.what;
        EXPECT_EQ(s["landed_percent"], c.landed_percent) << c.what;
        EXPECT_EQ(r.status, c.shorts + c.mismatches + c.unknown_ids ? 1 : 0) << c.what;
        const RunResult drc = drc_compare(box, "board.brd");
        EXPECT_EQ(drc.status, 0) << c.what << "\n" << drc.output;
    }
}

std::string drill_number(int mils) {
    std::string digits = std::to_string(100000 + mils).substr(1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return digits;
}

// Two SMD pads joined on layer 1 to a dot, on layer 2 to another dot, on
// layer 1 to the second pad; the drill file's holes at the dots make vias
// (their tool sized by the drilled pad it also drills).
TEST(CliCheck, DrillFileHolesJoinLayersAndKiCadAgrees) {
    Board b;
    b.modules = {part("U1", {pad("1", "A", 1000, 1000, 4, 0), pad("2", "A", 3000, 1000, 4, 0), pad("3", "B", 4000, 1000)})};
    const std::uint16_t a = b.net_id(0, 0);
    track(b, 1, {{1000, 1000}, {2000, 1000}}, a);
    b.tracks.push_back(point(on_layer(1, kStart), 2000, 1000, a, 40));
    track(b, 2, {{2000, 1000}, {2500, 1000}}, a);
    b.tracks.push_back(point(on_layer(1, kStart), 2500, 1000, a, 40));
    track(b, 1, {{2500, 1000}, {3000, 1000}}, a);
    Sandbox box;
    box.write("board.brd", b.bytes());
    std::string drl = "M72\r\nT1\r\n";
    for (int x : {2000, 2500, 4000}) drl += "X" + drill_number(x) + "Y" + drill_number(1000) + "\r\n";
    box.write("board.drl", drl + "M30\r\n");

    const RunResult without = box.run("boardkit", {"check", "board.brd", "--json"});
    EXPECT_EQ(json::parse(without.output)["summary"]["opens"], 1);
    EXPECT_EQ(json::parse(without.output)["summary"]["dangling_ends"], 2);
    const RunResult with = box.run("boardkit", {"check", "board.brd", "--json", "--drill", "board.drl"});
    const json s = json::parse(with.output)["summary"];
    EXPECT_EQ(s["opens"], 0);
    EXPECT_EQ(s["dangling_ends"], 0);
    EXPECT_EQ(s["vias"], 2);
    EXPECT_EQ(drc_compare(box, "board.brd").status, 0) << drc_compare(box, "board.brd").output;
    const RunResult drc = drc_compare(box, "board.brd", "board.drl");
    EXPECT_EQ(drc.status, 0) << drc.output;

    // The vias' holes by a tool of their own, which no pad sizes: no vias
    // (as in `kicad`, with the same warning) until --tool gives its size.
    box.write("own.drl", "M72\r\nT1\r\nX04Y01\r\nT2\r\nX02Y01\r\nX025Y01\r\nM30\r\n");
    const RunResult unsized = box.run("boardkit", {"check", "board.brd", "--json", "--drill", "own.drl"});
    EXPECT_EQ(json::parse(unsized.output)["summary"]["vias"], 0);
    EXPECT_NE(unsized.errors.find("boardkit: warning: own.drl:5: tool 2 has no size: its holes lie on no pad of the board; "
                                  "give it with --tool 2=SIZE\n"), std::string::npos) << unsized.errors;
    const RunResult kicad = box.run("boardkit", {"kicad", "board.brd", "--drill", "own.drl", "-o", "own.kicad_pcb"});
    EXPECT_NE(kicad.errors.find(unsized.errors.substr(0, unsized.errors.find('\n') + 1)), std::string::npos) << kicad.errors;
    EXPECT_EQ(box.read_text("own.kicad_pcb").find("(via (at"), std::string::npos);
    const RunResult sized = box.run("boardkit", {"check", "board.brd", "--drill", "own.drl", "--tool", "2=0.028", "-o", "report.json", "--json"});
    EXPECT_EQ(sized.status, 0) << sized.errors;
    EXPECT_EQ(sized.output, "");
    EXPECT_EQ(json::parse(box.read_text("report.json"))["summary"]["vias"], 2);
    EXPECT_EQ(box.run("boardkit", {"check", "board.brd", "--tool", "2=0.028"}).status, 2);  // --tool needs --drill
}

TEST(CliCheck, ExampleBoardsAgreeWithKiCad) {
    for (const char* name : {"demo.brd", "second.brd"}) {
        Sandbox box;
        box.write(name, example(name));
        const RunResult drc = drc_compare(box, name);
        EXPECT_EQ(drc.status, 0) << drc.output;
    }
    Sandbox box;
    box.write("demo.brd", example("demo.brd"));
    box.write("demo.drl", example("demo.drl"));
    const RunResult drc = drc_compare(box, "demo.brd", "demo.drl");
    EXPECT_EQ(drc.status, 0) << drc.output;
}

// The editing programs' faults: FENTO clearing VCC, DRAMEK turning the top
// layer's tracks into a GND zone on the bottom layer, across CLK and OUT.
TEST(CliCheck, EditedBoardsAgreeWithKiCad) {
    Sandbox box;
    box.write("demo.brd", example("demo.brd"));
    ASSERT_EQ(box.run("FENTO", {"demo.brd", "fento.brd", "VCC"}, "y").status, 0);
    ASSERT_EQ(box.run("DRAMEK", {"demo.brd", "zone.brd", "1", "2", "GND"}, "y").status, 0);
    const json fento = json::parse(box.run("boardkit", {"check", "fento.brd", "--json"}).output)["summary"];
    EXPECT_EQ(fento["shorts"], 0);  // the short of VCC went with the net
    EXPECT_EQ(fento["opens"], 2);
    const json zone = json::parse(box.run("boardkit", {"check", "zone.brd", "--json"}).output);
    EXPECT_EQ(zone["shorts"][0]["nets"], json({"CLK", "OUT"}));
    EXPECT_EQ(zone["summary"]["mismatches"], 6);
    for (const char* board : {"fento.brd", "zone.brd"}) {
        const RunResult drc = drc_compare(box, board);
        EXPECT_EQ(drc.status, 0) << drc.output;
    }
}

// The demo board as people read it: the summary first, then each finding.
TEST(CliCheck, TextNamesEveryFinding) {
    Sandbox box;
    box.write("demo.brd", example("demo.brd"));
    const RunResult r = box.run("boardkit", {"check", "demo.brd"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.output,
              "demo.brd: 1 short, 0 track-net mismatches, 0 NetIds naming no pad; 3 open nets, 3 dangling ends; "
              "13 of 14 track ends (92%) land on a pad or another track\n"
              "short between VCC, (no net):\n"
              "  pad U1.10 (no net) at 1600,1650\n"
              "  pad U1.11 (no net) at 1500,1650\n"
              "  pad C1.1 (VCC) at 2400,1400\n"
              "  run 2\n"
              "open net OUT in 2 parts: U1.2 TP1.1 | J1.3\n"
              "open net GND in 3 parts: U1.7 | C1.2 | J1.4\n"
              "open net VCC in 3 parts: U1.14 | C1.1 | R1.1 J1.1\n"
              "dangling end: run 5 at 700,1550 on layer 1\n"
              "dangling end: run 7 at 300,1800 on layer 2 (zone)\n"
              "dangling end: run 7 at 300,1700 on layer 2 (zone)\n");
}

// An open net of 260 lone pads: the text names a screenful of them in its
// line and counts the rest; -v and --json keep every pad.
TEST(CliCheck, AnOpenNetNamesAScreenfulOfPads) {
    Board b;
    for (int m = 0; m < 4; ++m) {
        Module mod;
        mod.x = static_cast<std::int16_t>(m * 1000);
        mod.names = {{"U" + std::to_string(m + 1), 60, 50}};
        for (int p = 0; p < 65; ++p)
            mod.pads.push_back({std::to_string(p + 1), "N", 4, 10, 10, 0, static_cast<std::int16_t>(m * 1000 + p * 15), 0});
        b.modules.push_back(mod);
    }
    Sandbox box;
    box.write("b.brd", b.bytes());
    const std::string text = box.run("boardkit", {"check", "b.brd"}).output;
    const std::string line = text.substr(text.find("open net N in 260 parts:"));
    EXPECT_NE(line.find(" U4.4 | U4.5 ... and 60 more\n"), std::string::npos) << line;
    EXPECT_EQ(line.find("U4.6"), std::string::npos);
    const std::string all = box.run("boardkit", {"check", "-v", "b.brd"}).output;
    EXPECT_NE(all.find("| U4.64 | U4.65\n"), std::string::npos) << all;
    EXPECT_EQ(json::parse(box.run("boardkit", {"check", "--json", "b.brd"}).output)["opens"][0]["parts"].size(), 260u);
}

TEST(CliCheck, FindingsTextForMismatchesAndUnknownNetIds) {
    std::vector<Planted> boards = planted();
    Sandbox box;
    box.write("wrong.brd", boards[4].board.bytes());
    box.write("unknown.brd", boards[6].board.bytes());
    EXPECT_NE(box.run("boardkit", {"check", "wrong.brd"}).output.find(
                      "track-net mismatch: run 1 from 1000,1000 to 2000,1000 on layer 1: NetId 0x006C names pad R2.2 (B), "
                      "but its copper reaches pads of A only\n"),
              std::string::npos);
    EXPECT_NE(box.run("boardkit", {"check", "unknown.brd"}).output.find(
                      "NetId 0x03E7 names no pad: 2 points, the first at 1000,1000 on layer 2; run 2\n"),
              std::string::npos);
}

TEST(CliCheck, StatusesWarningsAndErrors) {
    std::vector<Planted> boards = planted();
    Sandbox box;
    box.write("open.brd", boards[3].board.bytes());
    box.write("import.brd", boards[5].board.bytes());
    box.write("short.brd", Bytes(10, 0));
    EXPECT_EQ(box.run("boardkit", {"check", "open.brd"}).status, 0);  // opens and dangling ends alone
    EXPECT_EQ(box.run("boardkit", {"check", "open.brd", "--strict"}).status, 1);

    const RunResult import = box.run("boardkit", {"check", "import.brd"});
    EXPECT_EQ(import.status, 0);
    EXPECT_EQ(import.errors,
              "boardkit: warning: import.brd: only 0% of the track ends land on a pad or another track: this board's "
              "pads and tracks do not meet, so its positions may be stored another way than this reading assumes; do "
              "not trust a picture or an export of it before that is settled\n");
    EXPECT_NE(json::parse(box.run("boardkit", {"check", "import.brd", "--json"}).output)["warnings"][0]
                      .get<std::string>()
                      .find("only 0%"),
              std::string::npos);

    const RunResult bad = box.run("boardkit", {"check", "short.brd"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.output, "");
    EXPECT_EQ(bad.errors.rfind("boardkit: error: short.brd: ", 0), 0u) << bad.errors;
    const RunResult no_drill = box.run("boardkit", {"check", "open.brd", "--drill", "none.drl"});
    EXPECT_EQ(no_drill.status, 1);
    EXPECT_EQ(no_drill.errors, "boardkit: error: cannot open none.drl\n");
    EXPECT_EQ(box.run("boardkit", {"check"}).status, 2);
    EXPECT_EQ(box.run("boardkit", {"check", "open.brd", "--frobnicate"}).status, 2);
}

}  // namespace
