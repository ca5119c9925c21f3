// boardkit json end to end: the JSON of the example boards and of builder
// boards read back with nlohmann-json and held against the board model, the
// bytes that are not UTF-8, the errors and the output file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "boardkit/model/board_model.h"
#include "tests/support/runner.h"

using namespace fixture;
using nlohmann::json;

namespace {

// The JSON of a board, which must parse and must agree with the model.
json board_json(const Sandbox& box, const std::string& name, RunResult& r) {
    // Hands the run back through r, so that the caller can look at standard error as well. The
    // status is an EXPECT because ASSERT needs a function returning void. If the output does not
    // parse, json::parse throws, which fails the test.
    r = box.run("boardkit", {"json", name});
    EXPECT_EQ(r.status, 0) << r.errors;
    return json::parse(r.output);
}

// A negative index stands for no net and gives null. Any other index must lie within m.nets, as it
// is used without a check.
json net_or_null(const boardkit::BoardModel& m, int index) {
    return index < 0 ? json(nullptr) : json(m.nets[static_cast<std::size_t>(index)].name);
}

// Every record of the model stands in the JSON, in order, with its net.
void expect_agrees(const json& j, const boardkit::BoardModel& m) {
    EXPECT_EQ(j["schema"], "boardkit-board/1");
    EXPECT_EQ(j["header"]["label"], m.label);
    EXPECT_EQ(j["header"]["layers"], m.layers);
    EXPECT_EQ(j["header"]["length"], m.length);
    // The counts are ASSERTs where a loop below indexes the JSON by the model's positions: with
    // fewer entries it would read past the end of an array. Comparing by position also makes the
    // order count.
    ASSERT_EQ(j["modules"].size(), m.modules.size());
    for (std::size_t i = 0; i < m.modules.size(); ++i) {
        const json& jm = j["modules"][i];
        EXPECT_EQ(jm["x"], m.modules[i].x);
        EXPECT_EQ(jm["type"], m.modules[i].type);
        ASSERT_EQ(jm["names"].size(), m.modules[i].names.size());
        ASSERT_EQ(jm["pads"].size(), m.modules[i].pads.size());
        for (std::size_t k = 0; k < m.modules[i].pads.size(); ++k) {
            const auto& pad = m.modules[i].pads[k];
            EXPECT_EQ(jm["pads"][k]["netid"], pad.id);
            EXPECT_EQ(jm["pads"][k]["net"], pad.net.empty() ? json(nullptr) : json(pad.net));
            EXPECT_EQ(jm["pads"][k]["plated_hole"], pad.plated_hole());
        }
    }
    // Just the number of texts is compared, and nothing is indexed by it, so an EXPECT will do.
    EXPECT_EQ(j["texts"].size(), m.texts.size());
    ASSERT_EQ(j["edges"].size(), m.edges.size());
    for (std::size_t i = 0; i < m.edges.size(); ++i) EXPECT_EQ(j["edges"][i]["points"].size(), m.edges[i].points.size());
    ASSERT_EQ(j["runs"].size(), m.runs.size());
    for (std::size_t i = 0; i < m.runs.size(); ++i) {
        const json& run = j["runs"][i];
        // Nets appear at two levels: the run has one, and each of its points below has another,
        // beside the raw netid it was stored with. Both go through net_or_null, so that no net is
        // null at either level.
        EXPECT_EQ(run["net"], net_or_null(m, m.runs[i].net));
        ASSERT_EQ(run["points"].size(), m.runs[i].points.size());
        for (std::size_t k = 0; k < m.runs[i].points.size(); ++k) {
            const auto& p = m.runs[i].points[k];
            const json& jp = run["points"][k];
            EXPECT_EQ(jp["x"], p.x);
            EXPECT_EQ(jp["y"], p.y);
            EXPECT_EQ(jp["layer"], p.layer);
            EXPECT_EQ(jp["width"], p.width);
            EXPECT_EQ(jp["zone"], p.zone);
            EXPECT_EQ(jp["netid"], p.net);
            EXPECT_EQ(jp["ltc"], p.ltc);
            EXPECT_EQ(jp["net"], net_or_null(m, p.net_index));
        }
    }
    ASSERT_EQ(j["nets"].size(), m.nets.size());
    for (std::size_t i = 0; i < m.nets.size(); ++i) {
        EXPECT_EQ(j["nets"][i]["name"], m.nets[i].name);
        EXPECT_EQ(j["nets"][i]["track_points"], m.nets[i].track_points);
        EXPECT_EQ(j["nets"][i]["pads"].size(), m.nets[i].pads.size());
    }
    EXPECT_EQ(j["unknown_net_ids"], m.unknown_net_ids);
}

// Reads the same bytes twice, once through the command and once through the library, and holds the
// two results against each other. The trace puts the board's name into the failure messages.
void expect_json_agrees(const Bytes& bytes, const std::string& what) {
    SCOPED_TRACE(what);
    Sandbox box;
    box.write("in.brd", bytes);
    RunResult r;
    const json j = board_json(box, "in.brd", r);
    std::size_t warnings = 0;
    // The callback just counts the diagnostics, and the JSON must list as many warnings. A failed
    // read has no model to give, so the ASSERT has to come before *m.
    const boardkit::Expected<boardkit::BoardModel> m =
            boardkit::read_board_model(box.path("in.brd").c_str(), [&](const boardkit::Diagnostic&) { ++warnings; });
    ASSERT_TRUE(m) << m.error().message();
    expect_agrees(j, *m);
    EXPECT_EQ(j["warnings"].size(), warnings);
}

TEST(CliJson, ExampleBoardsAgreeWithTheModel) {
    for (const char* name : {"demo.brd", "second.brd"}) expect_json_agrees(example(name), name);
}

// Modules without names, pads of no net, runs of every length.
TEST(CliJson, RandomBoardsAgreeWithTheModel) {
    for (unsigned seed = 1; seed <= 8; ++seed) expect_json_agrees(random_board(seed).bytes(), "seed " + std::to_string(seed));
}

// What a script asks of the demo board: which pads a net reaches, where its
// copper runs, which pads are holes.
TEST(CliJson, DemoBoardAnswersScripts) {
    Sandbox box;
    box.write("demo.brd", example("demo.brd"));
    RunResult r;
    const json j = board_json(box, "demo.brd", r);
    std::vector<std::string> nets, gnd_pads;
    for (const json& net : j["nets"]) nets.push_back(net["name"]);
    // The order matters as well as the names, because the loop below takes GND as nets[2].
    EXPECT_EQ(nets, (std::vector<std::string>{"CLK", "OUT", "GND", "VCC"}));
    for (const json& pad : j["nets"][2]["pads"])
        gnd_pads.push_back(pad["ref"].get<std::string>() + "-" + pad["name"].get<std::string>());
    EXPECT_EQ(gnd_pads, (std::vector<std::string>{"U1-7", "C1-2", "J1-4"}));
    const json& u1 = j["modules"][0];
    EXPECT_EQ(u1["names"][0]["text"], "U1");
    EXPECT_EQ(u1["pads"][0]["shape"], "rectangle");
    const json& tp1 = j["modules"][4];
    EXPECT_EQ(tp1["pads"][0]["shape"], "smd");
    EXPECT_EQ(tp1["pads"][0]["plated_hole"], false);
    bool zone = false;
    for (const json& run : j["runs"])
        for (const json& p : run["points"]) zone = zone || p["zone"].get<bool>();
    EXPECT_TRUE(zone);
    EXPECT_EQ(j["warnings"], json::array());
}

TEST(CliJson, BytesThatAreNotUtf8AndWarnings) {
    Board b;
    Module mod;
    mod.names = {{"R\"1\\"}};
    // In UTF-8 the byte E9 can only start a three-byte character, and the T after it does not
    // continue one, so the first name is invalid. The pair C3 A9 in the second is a complete
    // character.
    mod.pads = {{"1", "N\xE9T", 9}, {"2", "\xC3\xA9T"}};  // Latin-1 é, UTF-8 é
    b.modules = {mod};
    b.texts = {{std::string("A\xE9\x01", 3), 0x10}};
    b.tracks = {{0x00, 12, 0, 0, 0x7000}};
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult r;
    const json j = board_json(box, "in.brd", r);
    EXPECT_EQ(j["modules"][0]["names"][0]["text"], "R\"1\\");
    const json& pad = j["modules"][0]["pads"][0];
    EXPECT_EQ(pad["net"], "N\xEF\xBF\xBDT");  // U+FFFD
    // U+FFFD no longer tells which byte it replaced, so net_hex keeps the original ones: 4e is N,
    // e9 the byte replaced, 54 is T.
    EXPECT_EQ(pad["net_hex"], "4ee954");
    EXPECT_EQ(pad["shape"], "round");
    EXPECT_EQ(pad["shape_code"], 9);
    EXPECT_EQ(j["modules"][0]["pads"][1]["net"], "\xC3\xA9T");
    // A name that was valid UTF-8 gets no hex field, so the field's presence tells a script that
    // the text beside it was altered.
    EXPECT_FALSE(j["modules"][0]["pads"][1].contains("net_hex"));
    // E9 is replaced, while the 01 after it, a control character but valid UTF-8, stays as it is.
    EXPECT_EQ(j["texts"][0]["text"], "A\xEF\xBF\xBD\x01");
    EXPECT_EQ(j["texts"][0]["text_hex"], "41e901");
    EXPECT_EQ(j["texts"][0]["layer"], 2);
    EXPECT_EQ(j["nets"][0]["name_hex"], "4ee954");
    // NetId 0x7000 names no pad of this board, so the run's net is null and the id is counted as
    // unknown.
    EXPECT_EQ(j["runs"][0]["net"], nullptr);
    EXPECT_EQ(j["unknown_net_ids"], 1);
    ASSERT_EQ(j["warnings"].size(), 2u);
    // Standard error carries the same warnings in the same order, behind the names of the program
    // and the file. Their count is asserted first because two entries are read here.
    EXPECT_EQ(r.errors, "boardkit: warning: in.brd: " + j["warnings"][0].get<std::string>() +
                                "\nboardkit: warning: in.brd: " + j["warnings"][1].get<std::string>() + "\n");
}

TEST(CliJson, OutputFileReplacesItsOldContents) {
    Sandbox box;
    box.write("demo.brd", example("demo.brd"));
    box.write("out.json", std::string("old"));
    // The run without -o gives the reference: the file must hold the same bytes that standard
    // output gets, the final newline included.
    RunResult to_stdout = box.run("boardkit", {"json", "demo.brd"});
    RunResult r = box.run("boardkit", {"json", "demo.brd", "-o", "out.json"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(box.read_text("out.json"), to_stdout.output);
    EXPECT_EQ(to_stdout.output.back(), '\n');

    // A board refused leaves the old output as it was.
    box.write("bad.brd", std::string(100, 'x'));
    r = box.run("boardkit", {"json", "bad.brd", "-o", "out.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(box.read_text("out.json"), to_stdout.output);
}

TEST(CliJson, ErrorsAndExitStatuses) {
    Board b;
    b.modules = {Module{}, Module{}};
    b.tracks = {{0x00, 12, 0, 0, 0}};
    const Bytes whole = b.bytes();
    Bytes bad_mark = whole;
    // This is byte 104: 48 bytes of header, 48 of the first module, then 8 into the second. The
    // error names byte 96, where that module starts, not the place of the mark.
    bad_mark[48 + 48 + 8] = 0;  // the second module's mark
    Sandbox box;
    box.write("whole.brd", whole);
    box.write("text.txt", std::string("not a board, though longer than a header is..."));
    box.write("mark.brd", bad_mark);
    // Drops 5 bytes but leaves the length in the header as it was, so the two numbers in the
    // message differ by 5.
    box.write("cut.brd", Bytes(whole.begin(), whole.end() - 5));
    mkdir(box.path("empty").c_str(), 0777);
    const std::string whole_length = std::to_string(whole.size()), cut_length = std::to_string(whole.size() - 5);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errors;  // empty: only the status is checked (CLI11's usage text)
    } cases[] = {
            {{"json", "none.brd"}, 1, "boardkit: error: none.brd: cannot open: No such file or directory\n"},
            {{"json", "empty"}, 1, "boardkit: error: no boards in empty\n"},
            {{"json", "text.txt"}, 1, "boardkit: error: text.txt: Not an OrCAD/PCB v2.0x file.\n"},
            {{"json", "mark.brd"}, 1, "boardkit: error: mark.brd: Not an OrCAD/PCB module. (the module at byte 96)\n"},
            {{"json", "cut.brd"}, 1, "boardkit: error: cut.brd: PCB file is corrupt. (the file has " + cut_length +
                                             " bytes, its header announces " + whole_length + ")\n"},
            {{"json", "whole.brd", "-o", "whole.brd"}, 1, "boardkit: error: output whole.brd is the input whole.brd\n"},
            {{"json", "whole.brd", "-o", "nodir/out.json"}, 1, "boardkit: error: cannot create nodir/out.json: No such file or directory\n"},
            {{"json"}, 2, "boardkit: error: BOARD is required\nRun with --help for more information.\n"},
            {{"json", "whole.brd", "extra.brd"}, 2, ""},
            {{"json", "whole.brd", "--frobnicate"}, 2, ""},
            {{"json", "whole.brd", "-o"}, 2, ""},
    };
    // The cases share one sandbox, so a run that changed whole.brd would upset those after it. The
    // checks behind the loop ask that the board is intact and that no directory was made for the
    // output.
    for (const Case& c : cases) {
        RunResult r = box.run("boardkit", c.args);
        const std::string shown = c.args.back();
        EXPECT_EQ(r.status, c.status) << shown;
        // A failed run must print nothing on standard output, so that a script reading it gets no
        // partial JSON.
        EXPECT_EQ(r.output, "") << shown;
        if (c.errors.empty()) {
            EXPECT_NE(r.errors, "") << shown;
        } else {
            EXPECT_EQ(r.errors, c.errors) << shown;
        }
    }
    EXPECT_EQ(box.read("whole.brd"), whole);
    EXPECT_FALSE(box.exists("nodir"));
}

}  // namespace
