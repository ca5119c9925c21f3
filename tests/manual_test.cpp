// The manual pages and the shell completions as a user meets them: every
// page read by man without a warning from groff, every option of a
// subcommand's help on its page, all of it installed where man and the
// shells look, and bash, zsh and fish completing with them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/runner.h"

using namespace fixture;

namespace {

const std::string kManualDir = BOARDKIT_MANUAL_DIR;

std::set<std::string> all_matches(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    const std::regex re(pattern);
    for (auto m = std::sregex_iterator(text.begin(), text.end(), re); m != std::sregex_iterator(); ++m)
        found.insert((*m)[1].str());
    return found;
}

std::string help_of(const std::string& subcommand) {
    return Sandbox().run("boardkit", {subcommand, "--help"}).output;
}

// The subcommands `boardkit --help` lists.
std::vector<std::string> subcommands() {
    const std::string help = Sandbox().run("boardkit", {"--help"}).output;
    const std::string listed = help.substr(help.find("Subcommands:"));
    std::vector<std::string> names;
    for (const std::string& n : all_matches(listed, R"(\n  ([a-z0-9]+) )")) names.push_back(n);
    return names;
}

// Every page the build makes: one a program, boardkit's, one a subcommand.
std::vector<std::string> pages() {
    std::vector<std::string> names = {"boardkit"};
    for (const auto& e : std::filesystem::directory_iterator(BOARDKIT_SOURCE_DIR "/programs")) {
        std::string name = e.path().filename().string();
        names.push_back(name);
    }
    for (const std::string& s : subcommands()) names.push_back("boardkit-" + s);
    return names;
}

// A page as man shows it, in one long line a paragraph; groff's warnings
// (all of them asked for) go to `warnings`.
std::string rendered(const std::string& page, std::string* warnings = nullptr) {
    const RunResult run = Sandbox().run("/usr/bin/env", {"MANROFFOPT=-ww", "MANWIDTH=2000", "LC_ALL=C.UTF-8", "man", "-l", page});
    EXPECT_EQ(run.status, 0) << page << ": " << run.errors;
    if (warnings) *warnings = run.errors;
    return run.output;
}

TEST(Manual, EveryPageRendersWithoutAWarning) {
    const std::vector<std::string> names = pages();
    ASSERT_GT(names.size(), 20u);
    for (const std::string& name : names) {
        const std::string page = kManualDir + "/man1/" + name + ".1";
        std::string warnings;
        const std::string text = rendered(page, &warnings);
        EXPECT_EQ(warnings, "") << page;
        EXPECT_NE(text.find("NAME"), std::string::npos) << page;
        EXPECT_NE(text.find("SYNOPSIS"), std::string::npos) << page;
    }
}

TEST(Manual, ASubcommandsPageNamesEveryOptionOfItsHelp) {
    for (const std::string& s : subcommands()) {
        const std::string text = rendered(kManualDir + "/man1/boardkit-" + s + ".1");
        for (const std::string& option : all_matches(help_of(s), R"([\s,](--[a-z0-9-]+))"))
            EXPECT_NE(text.find(option), std::string::npos) << "boardkit-" << s << "(1) lacks " << option;
        // The manual's own text on the subcommand stands on its page.
        EXPECT_NE(text.find("DESCRIPTION"), std::string::npos) << s;
    }
    const std::string orva = rendered(kManualDir + "/man1/orva.1");
    EXPECT_NE(orva.find("ORVA, orva - prints a report of every record of a board"), std::string::npos) << orva;
    EXPECT_NE(orva.find("<InFile>   An OrCAD/PCB board layout file"), std::string::npos) << orva;
}

TEST(Manual, InstalledWhereManAndTheShellsLook) {
    Sandbox box;
    const RunResult install = box.run("/usr/bin/env", {"cmake", "--install", BOARDKIT_BUILD_DIR, "--prefix", box.path("usr")}, "", 120);
    ASSERT_EQ(install.status, 0) << install.output << install.errors;
    for (const char* page : {"orva", "boardkit", "boardkit-fab", "ORVA"}) {
        const RunResult found = box.run("/usr/bin/env", {"man", "-M", box.path("usr/share/man"), "-w", page});
        EXPECT_EQ(found.status, 0) << page << ": " << found.errors;
    }
    for (const std::string file :
         {"bin/orva", "bin/ORVA", "bin/boardkit", "share/bash-completion/completions/boardkit",
          "share/zsh/site-functions/_boardkit", "share/fish/vendor_completions.d/boardkit.fish",
          "share/doc/boardkit/README.md", "share/doc/boardkit/fab.md", "share/doc/boardkit/demo_page.png"})
        EXPECT_TRUE(box.exists("usr/" + file)) << file;
}

// What bash's completion offers for a command line whose last word is
// being typed, in a folder of a few boards and other files.
std::string bash_offers(const Sandbox& box, const std::string& words) {
    const std::string script = "source " + shell_quoted(kManualDir + "/boardkit.bash") + "\nCOMP_WORDS=(" + words +
                               ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_boardkit\n"
                               "for w in \"${COMPREPLY[@]}\"; do echo \"$w\"; done | LC_ALL=C sort | tr '\\n' ' '";
    const RunResult run = box.run("/bin/bash", {"-c", script});
    EXPECT_EQ(run.errors, "") << words;
    return run.output;
}

TEST(Completion, BashCompletesSubcommandsOptionsAndFilesOfTheirKind) {
    Sandbox box;
    for (const char* file : {"demo.brd", "OLD.BRD", "notes.txt", "demo.drl", "set.zip", "mask.apr", "mask.gbr"})
        box.write(file, std::string("x"));
    ASSERT_EQ(mkdir(box.path("boards").c_str(), 0777), 0);

    std::string fab_options;
    for (const std::string& o : all_matches(help_of("fab"), R"([\s,](--[a-z0-9-]+))")) fab_options += o + " ";
    ASSERT_NE(fab_options.find("--drill"), std::string::npos);
    struct Case {
        std::string words;
        std::string offered;
    };
    const Case cases[] = {
            {"boardkit f", "fab "},
            {"boardkit fab --", fab_options},
            {"boardkit --vers", "--version "},
            {"boardkit -q c", "check "},
            {"boardkit check --drill a", "auto "},
            {"boardkit help k", "kicad "},
            {"boardkit check ''", "OLD.BRD boards demo.brd "},
            {"boardkit check --json d", "demo.brd "},
            {"boardkit fab --drill ''", "auto boards demo.drl "},
            {"boardkit fab demo.brd --zip ''", "boards set.zip "},
            {"boardkit fab --tool ''", ""},
            {"boardkit gerber --apertures ''", "boards mask.apr "},
            {"boardkit gerber --apertures mask.apr ''", "boards mask.gbr "},
            {"boardkit svg -o n", "notes.txt "},
    };
    for (const Case& c : cases) EXPECT_EQ(bash_offers(box, c.words), c.offered) << c.words;
}

// zsh, interactive on a pseudo-terminal of its own, completing a line ($2)
// until it shows what is awaited ($3), then all it shows up to a mark.
// Each read waits for its text, so nothing depends on timing; a completion
// that never shows it ends with the run's time limit.
constexpr char kZshSession[] = R"(zmodload zsh/zpty
zpty z env TERM=xterm zsh -f -i
zpty -w z "PS1='> '; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D; zstyle ':completion:*' menu no; boardkit() { :; }; print DO''NE"
zpty -r z line '*DONE*'
zpty -n -w z "$2"$'\t'
zpty -r z out "*$3*"
zpty -n -w z $'\C-e# END\n'
zpty -r z rest '*END*'
zpty -d z
print -r -- "$out$rest"
)";

std::string zsh_offers(const Sandbox& box, const std::string& line, const std::string& awaited) {
    const RunResult run = box.run("/usr/bin/zsh", {"session.zsh", kManualDir, line, awaited}, "", 20);
    EXPECT_EQ(run.status, 0) << line << ": zsh never showed " << awaited << ": " << run.output << run.errors;
    return std::regex_replace(run.output, std::regex("\x1b\\[[0-9;?]*[A-Za-z]|\r"), "");
}

TEST(Completion, ZshAndFishCompleteSubcommandsOptionsAndBoards) {
    Sandbox box;
    for (const char* file : {"demo.brd", "OLD.BRD", "notes.txt"}) box.write(file, std::string("x"));
    box.write("session.zsh", std::string(kZshSession));
    zsh_offers(box, "boardkit f", "boardkit fab");
    zsh_offers(box, "boardkit -q c", "boardkit -q check");
    zsh_offers(box, "boardkit check -q --drill ", "auto");
    EXPECT_NE(zsh_offers(box, "boardkit fab --", "--mask-guard").find("--zip"), std::string::npos);
    const std::string boards = zsh_offers(box, "boardkit check ", "demo.brd");
    EXPECT_NE(boards.find("OLD.BRD"), std::string::npos) << boards;
    EXPECT_EQ(boards.find("notes.txt"), std::string::npos) << boards;

    const std::string fish_script = "source " + shell_quoted(kManualDir + "/boardkit.fish") +
                                    "; complete -C 'boardkit f'; complete -C 'boardkit fab --mask'";
    const RunResult fish = box.run("/usr/bin/fish", {"--no-config", "-c", fish_script});
    EXPECT_EQ(fish.errors, "");
    EXPECT_EQ(fish.output.substr(0, 4), "fab\t") << fish.output;
    EXPECT_NE(fish.output.find("\n--mask-guard\t"), std::string::npos) << fish.output;
}

}  // namespace
