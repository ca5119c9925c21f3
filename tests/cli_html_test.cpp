// boardkit html, checked in headless Chromium by tests/browser/page_check.js
// (puppeteer-core, installed with `npm ci` in tests/browser): the page of
// the demo board, with the check's findings, against librsvg's picture of
// the same board, and used as a user would: a net lit, layers hidden, the
// view zoomed, fitted and reset, the pointer's place read, a pad hovered,
// two pads measured, a net found by name, the check's short found, a part
// chosen from the list and from the board, parts marked placed and kept over
// a reload, a shared address, the key list and the print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "boardkit/export/board_page.h"

#include "tests/support/runner.h"
#include "tests/support/terminal.h"

using namespace fixture;

namespace {

constexpr int kWindowWidth = 960;

TEST(CliHtml, DemoPageInChromium) {
    const std::string browser_dir = BOARDKIT_BROWSER_DIR;
    ASSERT_EQ(std::system(("test -d " + shell_quoted(browser_dir + "/node_modules/puppeteer-core")).c_str()), 0)
            << "puppeteer-core is missing: run `npm ci` in " << browser_dir;
    Sandbox box;
    const std::string demo = std::string(BOARDKIT_EXAMPLES_DIR) + "/demo.brd";
    RunResult svg = box.run("boardkit", {"svg", demo, "-o", "demo.svg"});
    ASSERT_EQ(svg.status, 0) << svg.errors;
    RunResult html = box.run("boardkit", {"html", "--check", demo, "-o", "demo.html"});
    ASSERT_EQ(html.status, 0) << html.errors;

    const std::string picture = box.read_text("demo.svg");
    const std::size_t at = picture.find("viewBox=\"");
    ASSERT_NE(at, std::string::npos);
    long x = 0, y = 0, w = 0, h = 0;
    std::istringstream(picture.substr(at + 9)) >> x >> y >> w >> h;
    ASSERT_GT(w, 0);
    const long height = kWindowWidth * h / w;
    const std::string render = "rsvg-convert -w " + std::to_string(kWindowWidth) + " -h " + std::to_string(height) +
                               " " + shell_quoted(box.path("demo.svg")) + " -o " + shell_quoted(box.path("demo.png"));
    ASSERT_EQ(std::system(render.c_str()), 0) << "rsvg-convert (Debian librsvg2-bin) failed: " << render;

    // CLK: U1 pin 1, R1 pin 2 and J1 pin 2 and two runs on layer 2; GND as
    // many. VCC runs on layer 1 only, CLK on 2.
    // U1 pin 1 to C1 pin 1 is 1200 mils across and 50 up. The short: run 2
    // (VCC) joins C1 pin 1 to U1 pins 10 and 11, which have no net.
    const std::string home = std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h);
    box.write("case.json",
              R"j({"net": "CLK", "pad": [1200, 1350], "lit": [800, 1450], "items": 5, "empty": [2000, 400],)j"
              R"j( "pads": "U1 1, R1 2, J1 2", "only": {"2": [800, 1450], "1": [750, 1200]},)j"
              R"j( "layers": ["top (1)", "bottom (2)"], "home": [)j" + home + R"j(], "cursor": [2000, 400],)j"
              R"j( "hover": "module U1 (DIP14), pad 1, net CLK, rectangle 60 x 60 mils (1.52 x 1.52 mm), drill 35 mils (0.89 mm)",)j"
              R"j( "measure": {"from": [1200, 1350], "to": [2400, 1400],)j"
              R"j( "text": "distance 1201.0 mils (30.51 mm), dX 1200 dY 50 mils (30.48, 1.27 mm)"},)j"
              R"j( "search": {"net": "GND", "item": "GND 3 pads", "items": 5},)j"
              R"j( "parts": {"rows": [["C1", "100NF", "CK05", "1", "top"], ["J1", "HEADER4", "CONN4", "1", "top"],)j"
              R"j( ["R1", "10K", "RC04", "1", "top"], ["TP1", "", "TESTPT", "1", "top, SMD"], ["U1", "74HC14", "DIP14", "1", "top"]],)j"
              R"j( "row": "U1", "pads": 14, "module": [1650, 1500], "text": "Part U1, 74HC14 (DIP14), top, 14 pads",)j"
              R"j( "value": "10K", "valueRef": "R1", "placed": ["C1", "R1"]},)j"
              R"j( "short": {"text": "short between VCC, (no net)",)j"
              R"j( "titles": ["U1 pad 10 no net", "U1 pad 11 no net", "C1 pad 1 net VCC", "track net VCC"]}})j");
    const std::string check = "node " + shell_quoted(browser_dir + "/page_check.js") + " " + shell_quoted(box.path("demo.html")) +
                              " " + shell_quoted(box.path("demo.png")) + " " + shell_quoted(box.path("case.json")) + " >" +
                              shell_quoted(box.path("check.txt")) + " 2>&1";
    const int status = std::system(check.c_str());
    EXPECT_EQ(status, 0) << box.read_text("check.txt");
    EXPECT_NE(box.read_text("check.txt").find("page checks passed"), std::string::npos) << box.read_text("check.txt");
}

// The page stands alone: its board as data, its style and script inline, no
// file or address outside it (the browser test also counts its requests).
TEST(CliHtml, SelfContained) {
    Sandbox box;
    RunResult run = box.run("boardkit", {"html", std::string(BOARDKIT_EXAMPLES_DIR) + "/demo.brd", "-o", "p.html"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string page = box.read_text("p.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
    for (const char* outside : {" src=", " href=", "http", "url(", "@import", "fetch("})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    EXPECT_NE(page.find(R"(["CLK", ["U1","1","R1","2","J1","2"]])"), std::string::npos);
    EXPECT_NE(page.find(R"(parts:[["","TESTPT",[4]],["100NF","CK05",[1]],)"), std::string::npos);
}

// Names that could end the script or the markup are escaped in both.
TEST(CliHtml, HostileNetNames) {
    Board b;
    Module m;
    m.names = {{"</script"}};
    m.pads = {{"1", "</scrip", 1, 60, 60, 35, 100, 100}};
    b.modules = {m};
    Sandbox box;
    box.write("in.brd", b.bytes());
    RunResult run = box.run("boardkit", {"html", "in.brd", "-o", "p.html"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string page = box.read_text("p.html");
    EXPECT_NE(page.find(R"(["\u003c/scrip", ["\u003c/script","1"]])"), std::string::npos);
    EXPECT_EQ(page.find("</scrip\""), std::string::npos);
    EXPECT_NE(page.find(R"(modules:[["\u003c/script","","DIP14",)"), std::string::npos);
}

// --check takes the drill file as boardkit check does; without --check a
// drill file is a usage error, an unreadable one fails the run, and no page
// is left behind either way.
TEST(CliHtml, CheckAndDrillOptions) {
    const std::string demo = std::string(BOARDKIT_EXAMPLES_DIR) + "/demo.brd";
    const std::string drill = std::string(BOARDKIT_EXAMPLES_DIR) + "/demo.drl";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;  // in the page, or on standard error
    };
    const Case cases[] = {
            {{"html", "--check", demo, "--drill", drill, "-o", "p.html"}, 0, "{level:\"error\",text:\"short between VCC, (no net)\""},
            {{"html", demo, "-o", "p.html"}, 0, "const findings = [];"},
            {{"html", "--check", demo, "--drill", drill, "--tool", "1=0.035", "-o", "p.html"}, 0, "short between VCC"},
            {{"html", demo, "--drill", drill, "-o", "p.html"}, 2, "--drill requires --check"},
            {{"html", "--check", demo, "--drill", "missing.drl", "-o", "p.html"}, 1, "boardkit: error: cannot open missing.drl"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        const RunResult run = box.run("boardkit", c.args);
        EXPECT_EQ(run.status, c.status) << run.errors;
        if (c.status == 0)
            EXPECT_NE(box.read_text("p.html").find(c.says), std::string::npos) << c.says;
        else
            EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        EXPECT_EQ(box.exists("p.html"), c.status == 0);
    }
}

// Findings of every kind but a short (the demo board's), as the page
// lists, marks and lights them: a track of pad 1 (A) whose NetId names pad
// 2 (B), its end loose; pad 3 (A) on its own; a track of a NetId that names
// no pad, both ends loose.
TEST(CliHtml, FindingsOfEveryKind) {
    Board b;
    Module m;
    m.names = {{"R1"}};
    m.pads = {{"1", "A", 1, 60, 60, 35, 1000, 1000}, {"2", "B", 1, 60, 60, 35, 2000, 1000},
               {"3", "A", 1, 60, 60, 35, 1000, 2000}};
    b.modules = {m};
    const std::uint16_t names_b = b.net_id(0, 1);
    b.tracks = {{0x00, 12, 1000, 1000, names_b}, {0x01, 12, 1400, 1000, names_b},
                {0x00, 20, 3000, 3000, 0x7777}, {0x01, 20, 3200, 3000, 0x7777}};
    Sandbox box;
    box.write("in.brd", b.bytes());
    const RunResult run = box.run("boardkit", {"html", "--check", "in.brd", "-o", "p.html"});
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::string page = box.read_text("p.html");
    for (const char* finding : {
                 "const findingSummary = \"0 shorts, 1 track-net mismatch, 1 NetId naming no pad; 1 open net, 3 dangling ends\";",
                 "{level:\"error\",text:\"track-net mismatch: run 1 at 1400,1000 on layer 1 names B (pad R1.2), its copper "
                 "reaches A\",at:[1200,1000],box:[994,994,1406,1006],pads:[],runs:[0]},",
                 "{level:\"error\",text:\"NetId 0x7777 names no pad: 2 points, the first at 3000,3000 on layer 1\",at:[3000,3000],"
                 "box:[2990,2990,3010,3010],pads:[],runs:[1]},",
                 "{level:\"notice\",text:\"open net A in 2 parts\",at:[1000,1000],box:[970,970,1030,2030],pads:[0,2],runs:[0]},",
                 "{level:\"notice\",text:\"dangling end: run 1 at 1400,1000 on layer 1\",at:[1400,1000],box:[1394,994,1406,1006],"
                 "pads:[],runs:[0]},",
         })
        EXPECT_NE(page.find(finding), std::string::npos) << finding << "\n" << page.substr(page.find("const findingSummary"), 900);
}

// Bench's largest, half and dense boards: open nets with parts of copper
// alone (no pad), thousands of findings. Every subcommand that reads the
// check or the whole copper answers on them (the set cut along the copper's
// extent, the boards' outlines being open, and their one-point runs taken
// for dots, as no drill file sizes them); the page marks the open net where
// its copper starts. The command checks these boards while it writes their
// page: the page is the one written after the check, byte for byte.
TEST(CliHtml, TheLargestBoards) {
    for (const char* kind : {"", "half", "dense"}) {
        SCOPED_TRACE(kind);
        Sandbox box;
        const std::string command =
                shell_quoted(BOARDKIT_BIG_BOARD) + " " + shell_quoted(box.path("big.brd")) + " " + kind + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::vector<std::vector<std::string>> runs = {{"html", "--check", "big.brd", "-o", "p.html"},
                                                            {"kicad", "big.brd", "-o", "big.kicad_pcb"},
                                                            {"fab", "big.brd", "--outline-margin", "50", "--no-vias", "-o", "fab"},
                                                            {"check", "big.brd", "-o", "check.txt"}};
        for (const std::vector<std::string>& args : runs) {
            const RunResult run = box.run("boardkit", args);
            EXPECT_EQ(run.status, 0) << args[0] << ": " << run.errors;
        }
        const std::string page = box.read_text("p.html");
        EXPECT_NE(page.find("{level:\"notice\",text:\"open net GND in "), std::string::npos);
        EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");

        const boardkit::Expected<boardkit::BoardModel> board =
                boardkit::read_board_model(box.path("big.brd").c_str(), [](const boardkit::Diagnostic&) {});
        ASSERT_TRUE(board);
        const boardkit::BoardCheck check = boardkit::check_board(*board, {});
        const std::unique_ptr<boardkit::ByteWriter> after = boardkit::ByteWriter::create(box.path("after.html").c_str());
        ASSERT_TRUE(after);
        boardkit::write_board_page(*board, &check, *after);
        ASSERT_TRUE(after->commit());
        EXPECT_TRUE(box.read_text("after.html") == page);
    }
}

// The page of the largest legal board in Chromium: its first frame, wheel
// and pan steps with real input events and a net search within their goals
// (tests/browser/page_timing.js), and the file no larger than the page of
// pictures it replaced (5,139,063 bytes with the check's findings).
TEST(CliHtml, TheLargestBoardStaysSmooth) {
    constexpr long kPageOfPictures = 5139063;
    const std::string browser_dir = BOARDKIT_BROWSER_DIR;
    Sandbox box;
    const std::string make = shell_quoted(BOARDKIT_BIG_BOARD) + " " + shell_quoted(box.path("big.brd")) + " >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const RunResult run = box.run("boardkit", {"html", "--check", "big.brd", "-o", "big.html"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_LE(static_cast<long>(box.read_text("big.html").size()), kPageOfPictures);
    const std::string timing = "node " + shell_quoted(browser_dir + "/page_timing.js") + " " + shell_quoted(box.path("big.html")) +
                               " >" + shell_quoted(box.path("timing.txt")) + " 2>&1";
    // A goal missed once is measured again: a machine busy for a moment
    // (another build, the system's own work) should not fail the page, a
    // page that misses twice does.
    if (std::system(timing.c_str()) == 0) return;
    const std::string first = box.read_text("timing.txt");
    EXPECT_EQ(std::system(timing.c_str()), 0) << "first measure:\n" << first << "\nagain:\n" << box.read_text("timing.txt");
}

// A page or a picture is not poured into a terminal: without -o the run is
// refused with a hint; "-o -" writes it there all the same.
TEST(CliHtml, NotIntoATerminal) {
    const std::string demo = std::string(BOARDKIT_EXAMPLES_DIR) + "/demo.brd";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* shows;
    };
    const Case cases[] = {
            {{"html", demo}, 1, "boardkit: error: not writing the page to a terminal: give -o FILE (or -o - to write it there all the same)"},
            {{"svg", demo}, 1, "boardkit: error: not writing the picture to a terminal: give -o FILE (or -o - to write it there all the same)"},
            {{"html", demo, "-o", "-"}, 0, "<!DOCTYPE html>"},
            {{"svg", demo, "-o", "-"}, 0, "<svg xmlns="},
    };
    for (const Case& c : cases) {
        Sandbox box;
        termios before{};
        const TerminalRun r = run_on_terminal(box, std::string(BOARDKIT_BIN_DIR) + "/boardkit", c.args, {}, &before);
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE(r.output.find(c.shows), std::string::npos) << r.output.substr(0, 300);
        if (c.status != 0) {
            EXPECT_EQ(r.output.find('<'), std::string::npos) << r.output.substr(0, 300);
        }
    }
}

}  // namespace
