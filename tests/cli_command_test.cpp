// The boardkit command as a whole: the list of subcommands, the nearest
// subcommand for a mistyped one, and several boards a run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "tests/support/runner.h"
#include "tests/support/terminal.h"

using namespace fixture;

namespace {

const char* const kSubcommands[] = {"gerber", "drill", "json", "svg", "html", "kicad", "check", "fab"};

// Every subcommand on a line of its own.
void expect_list(const std::string& text) {
    // The line break and two spaces before the name and the space after it tie the match to a list
    // entry, so "drill" inside a description does not count.
    for (const char* name : kSubcommands) EXPECT_NE(text.find("\n  " + std::string(name) + " "), std::string::npos) << name;
}

TEST(CliCommand, HelpListsTheSubcommandsAndATypoNamesTheNearest) {
    struct Case {
        std::vector<std::string> args;
        int status;
        bool list_on_stdout, list_on_stderr;
        std::string errors;  // the whole of standard error, when it is not the list
    };
    const std::string run_help = "Run \"boardkit help\" for the list of subcommands.\n";
    // The list goes to standard output with status 0 when asked for, but to standard error with
    // status 2 when no argument is given. The typos cover a letter too many, two letters swapped
    // and a name cut short; plot is close to nothing and must get no guess.
    const Case cases[] = {
            {{}, 2, false, true, ""},
            {{"help"}, 0, true, false, ""},
            {{"--help"}, 0, true, false, ""},
            {{"svgg", "demo.brd"}, 2, false, false, "boardkit: error: there is no subcommand svgg; did you mean svg?\n" + run_help},
            {{"gerbers"}, 2, false, false, "boardkit: error: there is no subcommand gerbers; did you mean gerber?\n" + run_help},
            {{"chekc"}, 2, false, false, "boardkit: error: there is no subcommand chekc; did you mean check?\n" + run_help},
            {{"ki"}, 2, false, false, "boardkit: error: there is no subcommand ki; did you mean kicad?\n" + run_help},
            {{"plot"}, 2, false, false, "boardkit: error: there is no subcommand plot\n" + run_help},
            {{"help", "jsno"}, 2, false, false, "boardkit: error: there is no subcommand jsno; did you mean json?\n" + run_help},
    };
    Sandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = box.run("boardkit", c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.list_on_stdout) {
            expect_list(r.output);
        } else {
            EXPECT_EQ(r.output, "");
        }
        // The rows that expect the list on standard output have empty errors, so this also checks
        // that asking for help leaves standard error silent.
        if (c.list_on_stderr) {
            expect_list(r.errors);
        } else {
            EXPECT_EQ(r.errors, c.errors);
        }
    }
}

TEST(CliCommand, HelpOfASubcommandAndTheVersion) {
    Sandbox box;
    const RunResult help = box.run("boardkit", {"help", "svg"});
    EXPECT_EQ(help.status, 0);
    // Usage must begin right after the first line break, which makes it the second line of the
    // help.
    EXPECT_EQ(help.output.find("Usage: boardkit svg [OPTIONS] BOARD..."), help.output.find('\n') + 1) << help.output;
    EXPECT_EQ(help.output, box.run("boardkit", {"svg", "--help"}).output);
    for (const char* flag : {"-V", "--version"}) {
        const RunResult r = box.run("boardkit", {flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.output, "boardkit 1.0\n");
    }
}

// A sandbox with the two example boards and one that is no board.
struct Drawer : Sandbox {
    // bad.brd has to exist, so that its failure comes from its content and not from a missing
    // file.
    Drawer() {
        write("demo.brd", example("demo.brd"));
        write("second.brd", example("second.brd"));
        write("bad.brd", std::string("not a board"));
    }
};

TEST(CliCommand, SeveralBoardsGoIntoTheFolderAndABadOneStopsNoOther) {
    const std::pair<const char*, const char*> kinds[] = {
            {"json", ".json"}, {"svg", ".svg"}, {"html", ".html"}, {"kicad", ".kicad_pcb"}};
    for (const auto& [command, extension] : kinds) {
        SCOPED_TRACE(command);
        // A new sandbox for each format keeps the files "one" and "out" of the last format from
        // satisfying the checks of this one.
        Drawer box;
        // With a single board and no folder of that name, -o names the output file itself, here
        // "one", which is the reference for the batch below.
        ASSERT_EQ(box.run("boardkit", {command, "second.brd", "-o", "one"}).status, 0);
        // The bad board stands in the middle: second.brd can only appear in the folder if the run
        // went on after the failure.
        const RunResult r = box.run("boardkit", {command, "demo.brd", "bad.brd", "second.brd", "-o", "out"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output, "");
        EXPECT_NE(r.errors.find("boardkit: error: bad.brd: "), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find("boardkit: error: 1 of 3 boards failed: bad.brd\n"), std::string::npos) << r.errors;
        EXPECT_TRUE(box.exists(std::string("out/demo") + extension));
        EXPECT_FALSE(box.exists(std::string("out/bad") + extension));
        EXPECT_EQ(box.read(std::string("out/second") + extension), box.read("one"));  // as one board alone makes it

        // Without a folder several outputs have nowhere to go: a wrong command line, nothing written.
        const RunResult none = box.run("boardkit", {command, "demo.brd", "second.brd"});
        EXPECT_EQ(none.status, 2);
        EXPECT_EQ(none.output, "");
        EXPECT_NE(none.errors.find("with -o DIR"), std::string::npos) << none.errors;
    }
}

// fab writes a folder of files a board: several boards give DIR/<board name>/.
TEST(CliCommand, SeveralBoardsGetAFabricationSetEach) {
    Drawer box;
    // For fab, -o is a folder even with one board, so the reference set lies in one/ without a
    // level for the board's name.
    ASSERT_EQ(box.run("boardkit", {"fab", "second.brd", "-o", "one"}).status, 0);
    const RunResult r = box.run("boardkit", {"fab", "demo.brd", "bad.brd", "second.brd", "-o", "sets"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("boardkit: error: 1 of 3 boards failed: bad.brd\n"), std::string::npos) << r.errors;
    EXPECT_TRUE(box.exists("sets/demo/demo.GTL"));
    EXPECT_FALSE(box.exists("sets/bad"));
    // File names come from the board and not from the folder, so sets/second/second.GTL is held
    // against one/second.GTL.
    for (const char* file : {"second.GTL", "second.GBL", "second.DRL", "second.ipc"})
        EXPECT_EQ(box.read(std::string("sets/second/") + file), box.read(std::string("one/") + file)) << file;

    // The command line is turned down before any work starts, which the absent folder z shows.
    const RunResult zip = box.run("boardkit", {"fab", "demo.brd", "second.brd", "--zip", "set.zip", "-o", "z"});
    EXPECT_EQ(zip.status, 2);
    EXPECT_NE(zip.errors.find("--zip belongs to one board"), std::string::npos) << zip.errors;
    EXPECT_FALSE(box.exists("z"));
    // A single board needs -o here too, unlike json, which prints one board to standard output.
    const RunResult none = box.run("boardkit", {"fab", "demo.brd"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.errors.find("-o DIR"), std::string::npos) << none.errors;
}

TEST(CliCommand, TheOutputFolder) {
    Drawer box;
    mkdir(box.path("pictures").c_str(), 0777);
    EXPECT_EQ(box.run("boardkit", {"svg", "demo.brd", "-o", "pictures/"}).status, 0);  // one board, an existing folder
    EXPECT_TRUE(box.exists("pictures/demo.svg"));

    // Both boards are called demo.brd and would write out/demo.json. The second one holds the
    // content of second.brd, so if it overwrote the first, the comparison with the JSON of
    // demo.brd below would fail.
    mkdir(box.path("old").c_str(), 0777);
    box.write("old/demo.brd", example("second.brd"));
    const RunResult twice = box.run("boardkit", {"json", "demo.brd", "old/demo.brd", "-o", "out"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.errors,
              "boardkit: error: old/demo.brd: its output out/demo.json is another board's of this run\n"
              "boardkit: error: 1 of 2 boards failed: old/demo.brd\n");
    EXPECT_EQ(box.read_text("out/demo.json"), box.run("boardkit", {"json", "demo.brd"}).output);

    // The command line is well formed and only the path is unusable, hence status 1 and not 2. The
    // file in the way must keep its content.
    box.write("file", std::string("x"));
    const RunResult file = box.run("boardkit", {"svg", "demo.brd", "second.brd", "-o", "file"});
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.errors, "boardkit: error: cannot make the folder file: it is a file\n");
    EXPECT_EQ(box.read_text("file"), "x");

    const RunResult drill = box.run("boardkit", {"kicad", "demo.brd", "second.brd", "--drill", "demo.drl", "-o", "k"});
    EXPECT_EQ(drill.status, 2);
    EXPECT_NE(drill.errors.find("--drill belongs to one board"), std::string::npos) << drill.errors;
    EXPECT_FALSE(box.exists("k"));
}

TEST(CliCommand, CheckOfSeveralBoardsSumsThemUp) {
    Drawer box;
    // The percentage is cut, not rounded: 13 of 14 is 92.86 and reads 92. The count also picks the
    // noun, "1 short" here but "0 shorts" below.
    const std::string demo =
            "demo.brd: 1 short, 0 track-net mismatches, 0 NetIds naming no pad; 3 open nets, 3 dangling ends; "
            "13 of 14 track ends (92%) land on a pad or another track\n";
    const std::string second =
            "second.brd: 0 shorts, 0 track-net mismatches, 0 NetIds naming no pad; 0 open nets, 0 dangling ends; "
            "6 of 6 track ends (100%) land on a pad or another track\n";
    struct Case {
        std::vector<std::string> boards;
        int status;  // the worst board's
        std::string output;
    };
    // A board that cannot be read counts among the 3 boards but adds nothing to the sums. The same
    // board given twice is checked and counted twice, as no output file is at stake. With the
    // faulty board last or followed by others, the status stays that of the worst.
    const Case cases[] = {
            {{"demo.brd", "bad.brd", "second.brd"}, 1,
             demo + second +
                     "total: 3 boards (1 not checked): 1 short, 0 track-net mismatches, 0 NetIds naming no pad; "
                     "3 open nets, 3 dangling ends\n"},
            {{"second.brd", "second.brd"}, 0,
             second + second +
                     "total: 2 boards: 0 shorts, 0 track-net mismatches, 0 NetIds naming no pad; 0 open nets, "
                     "0 dangling ends\n"},
            {{"second.brd", "demo.brd"}, 1,
             second + demo +
                     "total: 2 boards: 1 short, 0 track-net mismatches, 0 NetIds naming no pad; 3 open nets, "
                     "3 dangling ends\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.boards));
        std::vector<std::string> args = {"check"};
        args.insert(args.end(), c.boards.begin(), c.boards.end());
        const RunResult r = box.run("boardkit", args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.output, c.output);
    }

    // --json: one array of the boards' reports, each as one board's run has it.
    const RunResult j = box.run("boardkit", {"check", "--json", "demo.brd", "bad.brd", "second.brd"});
    EXPECT_EQ(j.status, 1);
    const nlohmann::json reports = nlohmann::json::parse(j.output);
    // bad.brd leaves no placeholder in the array, so a report's index is not its board's place on
    // the command line: second.brd is third there and reports[1] here.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], nlohmann::json::parse(box.run("boardkit", {"check", "--json", "demo.brd"}).output));
    EXPECT_EQ(reports[1]["board"], "second.brd");
    // Even when no board could be read, standard output stays valid JSON.
    EXPECT_EQ(box.run("boardkit", {"check", "--json", "bad.brd", "bad.brd"}).output, "[]\n");
}

// On a terminal a batch that takes a while says which board it is at, and
// takes the line away before anything else is printed. A FIFO that gets
// its board only after a while holds the batch up.
TEST(CliCommand, ProgressLineOnATerminal) {
    Drawer box;
    // Opening a FIFO for reading waits until a writer opens it, so boardkit stands still at
    // slow.brd without any help from the program.
    ASSERT_EQ(mkfifo(box.path("slow.brd").c_str(), 0666), 0);
    // The writer sleeps in the background while exec puts boardkit in the shell's place, so the
    // status seen is boardkit's own. The 1.2 seconds must stay above the one second after which
    // progress is shown.
    const std::string script = "(sleep 1.2; cat demo.brd > slow.brd) & exec " + shell_quoted(program_path("boardkit")) +
                               " check second.brd slow.brd bad.brd second.brd";
    termios before{};
    const TerminalRun r = run_on_terminal(box, "/bin/sh", {"-c", script}, {}, &before);
    EXPECT_EQ(r.status, 1);
    // Carriage returns are dropped from the screen text.
    EXPECT_NE(r.output.find("boardkit: board 3 of 4: bad.brd\033[K\033[Kboardkit: error: bad.brd: "), std::string::npos)
            << r.output;
    // ESC [K clears from the cursor to the end of the line. The second one wipes the progress
    // text, so the report starts on a clean line; the same pair stands before the error of board 3
    // above.
    EXPECT_NE(r.output.find("boardkit: board 4 of 4: second.brd\033[K\033[Ksecond.brd: 0 shorts"), std::string::npos)
            << r.output;
    // Board 2 is begun early and then blocks, and the wait itself draws no line; the first of
    // these lines to be seen is that of board 3.
    EXPECT_EQ(r.output.find("board 2 of 4"), std::string::npos) << r.output;  // not before a second has passed

    // The FIFO is still there and the script brings its own writer, so this run is held up just as
    // long. Only the pipe can account for the missing progress.
    const RunResult piped = box.run("/bin/sh", {"-c", script});  // standard error is a pipe: no progress
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.errors.find("boardkit: board"), std::string::npos) << piped.errors;
}

}  // namespace
