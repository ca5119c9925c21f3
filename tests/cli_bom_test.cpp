// boardkit bom: the parts list as an assembly house reads it, CSV through
// Python's csv reader and JSON through a JSON parser.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/board_builder.h"
#include "tests/support/runner.h"
#include "tests/support/terminal.h"

using namespace fixture;
using json = nlohmann::json;

namespace {

Module part(std::string reference, std::string value, std::string file) {
    Module m;
    m.filename = std::move(file);
    m.names = {{std::move(reference)}, {std::move(value)}};
    return m;
}

// Two groups of capacitors apart by their file names, references counted
// as numbers, a module without names, and values a CSV row must hold
// whole: a comma, quotes, a line break.
Board parts_board() {
    Board b;
    b.modules = {part("C10", "100N", "CK05"), part("R1", "1K,5%", "RC04"), part("C2", "100N", "CK05"),
                 part("C3", "100N", "CK06"), part("Q1", "\"BC\"\nX", "TO92"), Module{}};
    b.modules.back().filename = "HOLE";
    return b;
}

TEST(BomTest, CsvRowsAGroupEach) {
    Sandbox box;
    box.write("b.brd", parts_board().bytes());
    const RunResult r = box.run("boardkit", {"bom", "b.brd"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.output,
              "Item,Qty,Reference(s),Value,Footprint\n"
              "1,1,\"\",\"\",\"HOLE\"\n"
              "2,1,\"Q1\",\"\"\"BC\"\"\nX\",\"TO92\"\n"
              "3,2,\"C2, C10\",\"100N\",\"CK05\"\n"
              "4,1,\"C3\",\"100N\",\"CK06\"\n"
              "5,1,\"R1\",\"1K,5%\",\"RC04\"\n");
    // Python's csv module, an RFC 4180 reader, finds five fields a row.
    box.write("bom.csv", r.output);
    const RunResult py = box.run("/usr/bin/python3", {"-c", "import csv, json; print(json.dumps(list(csv.reader(open('bom.csv', newline='')))))"});
    ASSERT_EQ(py.status, 0) << py.errors;
    const json rows = json::parse(py.output);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[2], json({"2", "1", "Q1", "\"BC\"\nX", "TO92"}));
    EXPECT_EQ(rows[5], json({"5", "1", "R1", "1K,5%", "RC04"}));
}

// The board's name, a quote, a backslash, a control byte and a byte above
// 0x7F in it, still makes JSON.
TEST(BomTest, JsonListsTheSameGroups) {
    Sandbox box;
    Board b = parts_board();
    b.name = "A\"\\\x01\xE9";
    box.write("b.brd", b.bytes());
    const RunResult r = box.run("boardkit", {"bom", "b.brd", "--json", "-o", "bom.json"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const json bom = json::parse(box.read_text("bom.json"));
    EXPECT_EQ(bom["board"], "A\"\\\x01\u00e9   .PCB");  // the header's name and extension
    ASSERT_EQ(bom["parts"].size(), 5u);
    EXPECT_EQ(bom["parts"][2], json::parse(R"({"item": 3, "quantity": 2, "references": ["C2", "C10"],
                                              "value": "100N", "footprint": "CK05"})"));
    EXPECT_EQ(bom["parts"][1]["value"], "\"BC\"\nX");
}

// Several boards a run: a list each in the folder, .json with --json; a
// board with no modules gives the header alone (or no parts).
TEST(BomTest, SeveralBoardsAndAnEmptyOne) {
    Sandbox box;
    box.write("a.brd", parts_board().bytes());
    box.write("e.brd", Board{}.bytes());
    ASSERT_EQ(box.run("boardkit", {"bom", "a.brd", "e.brd", "-o", "csv"}).status, 0);
    const RunResult r = box.run("boardkit", {"bom", "a.brd", "e.brd", "--json", "-o", "json"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(box.read_text("csv/e.csv"), "Item,Qty,Reference(s),Value,Footprint\n");
    EXPECT_EQ(json::parse(box.read_text("json/e.json"))["parts"], json::array());
    EXPECT_EQ(json::parse(box.read_text("json/a.json"))["parts"].size(), 5u);
    EXPECT_EQ(box.run("boardkit", {"bom", "none.brd"}).status, 1);
}

// A board's value with an escape sequence in it reaches a terminal as
// text, not as a command to the terminal; a file gets the bytes.
TEST(BomTest, ATerminalIsShownNoControlBytes) {
    Sandbox box;
    Board b;
    b.modules = {part("R1", "\033[2J", "RC04")};
    box.write("b.brd", b.bytes());
    termios before{};
    const TerminalRun shown = run_on_terminal(box, "boardkit", {"bom", "b.brd"}, {}, &before);
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.output.find("\"R1\","), std::string::npos) << shown.output;
    EXPECT_EQ(shown.output.find('\033'), std::string::npos) << shown.output;
    EXPECT_NE(box.run("boardkit", {"bom", "b.brd"}).output.find("\033[2J"), std::string::npos);
}

}  // namespace
