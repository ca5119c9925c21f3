// The walkthroughs of the README and of the manual in docs/ run as written:
// every fenced block whose first line starts with "$ " is a session at the
// shell, its "$ " lines the commands and the lines below each all that the
// command prints (standard output and standard error together). The blocks
// run in order, the files in the order of kManual, in one shell, in a folder
// that holds a copy of examples/ as git has it and build/bin (a link to the
// built programs), as a fresh clone after the build does; each command's
// text is held against its file's, trailing blanks (and the carriage returns
// of DOS text files) aside.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/runner.h"

using namespace fixture;

namespace {

constexpr char kPrompt[] = "$ ";
constexpr char kFence[] = "```";
constexpr char kEndOfCommand = '\036';  // between the outputs of two commands

// The manual's files in the order their walkthroughs run: a later one may
// use a file an earlier one made. Every page of docs/ is listed.
const std::vector<std::string> kManual = {
        "README.md",          "docs/building.md", "docs/units.md",    "docs/programs.md",
        "docs/failures.md",   "docs/boardkit.md", "docs/gerber-drill.md", "docs/json.md",
        "docs/svg-html.md",   "docs/kicad.md",    "docs/fab.md",      "docs/check.md",
        "docs/mends.md",      "docs/reliability.md", "docs/performance.md", "docs/layout.md",
};

struct Command {
    std::string file;     // the manual's file, from the source folder
    int line;             // in that file, from 1
    std::string text;     // what is typed
    std::string printed;  // what the README shows below it
};

bool starts_with(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

std::string without_trailing_blanks(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        line.erase(line.find_last_not_of(" \t\r") + 1);
        out += line + "\n";
    }
    return out;
}

// The commands of a file's sessions, in order, added to `commands`.
void add_sessions(const std::string& file, std::vector<Command>& commands) {
    std::ifstream in(std::string(BOARDKIT_SOURCE_DIR) + "/" + file);
    EXPECT_TRUE(in) << file;
    enum { outside, block_start, session, other_block } at = outside;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (starts_with(line, kFence)) {
            at = at == outside ? block_start : outside;
            continue;
        }
        if (at == block_start) at = starts_with(line, kPrompt) ? session : other_block;
        if (at != session) continue;
        if (starts_with(line, kPrompt))
            commands.push_back({file, number, line.substr(std::string(kPrompt).size()), ""});
        else
            commands.back().printed += line + "\n";
    }
}

TEST(Readme, EveryPageOfTheManualRunsItsWalkthroughs) {
    for (const auto& e : std::filesystem::directory_iterator(std::string(BOARDKIT_SOURCE_DIR) + "/docs")) {
        const std::string page = "docs/" + e.path().filename().string();
        if (e.path().extension() != ".md") continue;
        EXPECT_NE(std::find(kManual.begin(), kManual.end(), page), kManual.end()) << page << " is not in kManual";
    }
}

TEST(Readme, WalkthroughsPrintWhatTheManualShows) {
    std::vector<Command> commands;
    for (const std::string& file : kManual) add_sessions(file, commands);
    ASSERT_GT(commands.size(), 10u);  // the sessions are found at all

    Sandbox box;
    // The examples as a fresh clone has them: the files git tracks, not
    // those the walkthroughs left when they ran in examples/ (the whole
    // folder outside a git checkout).
    const std::string examples = box.path("examples");
    const std::string copy = "cd " + shell_quoted(BOARDKIT_EXAMPLES_DIR) + " && mkdir " + shell_quoted(examples) +
                             " && if git -c safe.directory='*' ls-files --error-unmatch . >/dev/null 2>&1; then "
                             "git -c safe.directory='*' ls-files -z . | xargs -0 cp --parents -t " + shell_quoted(examples) +
                             "; else cp -R . " + shell_quoted(examples) + "; fi";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    ASSERT_EQ(mkdir(box.path("build").c_str(), 0777), 0);
    ASSERT_EQ(symlink(BOARDKIT_BIN_DIR, box.path("build/bin").c_str()), 0);

    // Each command's status is kept across the mark that ends its output,
    // so that `echo $?` shows it.
    std::string script;
    for (const Command& c : commands) script += "{ " + c.text + "\n} 2>&1; s=$?; printf '\\036'; (exit $s)\n";
    const RunResult run = box.run("/bin/sh", {"-c", script}, "", 120);
    ASSERT_EQ(run.errors, "");

    std::vector<std::string> outputs;
    std::istringstream in(run.output);
    for (std::string piece; std::getline(in, piece, kEndOfCommand);) outputs.push_back(piece);
    ASSERT_EQ(outputs.size(), commands.size()) << run.output;
    for (std::size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(without_trailing_blanks(outputs[i]), without_trailing_blanks(commands[i].printed))
                << commands[i].file << ":" << commands[i].line << ": $ " << commands[i].text;
}

}  // namespace
