// The nineteen programs as a whole. They are named in several places that
// must not drift apart: their folders under programs/, the fuzz targets, the
// corruption sweep (every program that reads a board), the benchmarks and
// the manual's table (docs/programs.md); a program added to one and forgotten in another fails
// here. And every one answers --help, -h and --version alike.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/runner.h"

namespace {

using Names = std::set<std::string>;

std::string source(const std::string& path) {
    std::ifstream f(std::string(BOARDKIT_SOURCE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(f) << path;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Every first group of `pattern` in `text`, in capitals.
Names matches(const std::string& text, const std::string& pattern) {
    Names names;
    const std::regex re(pattern);
    for (auto m = std::sregex_iterator(text.begin(), text.end(), re); m != std::sregex_iterator(); ++m)
        names.insert(upper((*m)[1].str()));
    return names;
}

Names program_folders() {
    Names names;
    for (const auto& e : std::filesystem::directory_iterator(std::string(BOARDKIT_SOURCE_DIR) + "/programs"))
        if (e.is_directory()) names.insert(upper(e.path().filename().string()));
    return names;
}

// The programs that read plots, drill files and aperture lists, not boards.
const Names kTextPrograms = {"TOLUV", "YUNDRA", "BELOTIM"};

TEST(ProgramList, EveryPlaceNamesTheSamePrograms) {
    const Names all = program_folders();
    ASSERT_EQ(all.size(), 19u);

    // The fuzz targets: {"name", {inputs}, ...} in the program table.
    EXPECT_EQ(matches(source("fuzz/targets.cpp"), R"re(\{"([a-z]+)", \{)re"), all) << "fuzz/targets.cpp";

    // The sweep names each board program in quotes.
    Names board_programs;
    for (const std::string& p : all)
        if (!kTextPrograms.count(p)) board_programs.insert(p);
    Names swept;
    for (const std::string& name : matches(source("tests/corruption_sweep_test.cpp"), R"re("([A-Z]+)")re"))
        if (all.count(name)) swept.insert(name);
    EXPECT_EQ(swept, board_programs) << "tests/corruption_sweep_test.cpp";

    // The benchmarks: the programs built, and the programs timed.
    const std::string bench = source("bench/run");
    std::smatch built;
    ASSERT_TRUE(std::regex_search(bench, built, std::regex(R"re(\nprograms="([^"]*)")re")));
    EXPECT_EQ(matches(built[1].str(), R"re(([A-Z]+))re"), all) << "bench/run: programs";
    EXPECT_EQ(matches(bench, R"re(\n(?:bench_edit|bench_two|have) ([A-Z]+))re"), all) << "bench/run: timed";

    // The manual's table: one row a program, with its command line.
    EXPECT_EQ(matches(source("docs/programs.md"), R"re(\n\| ([A-Z]+) \| `[A-Z]+ )re"), all) << "docs/programs.md";
}

TEST(Frame, HelpAndVersionAloneAnswerWithStatusZero) {
    struct Case {
        std::vector<std::string> args;
        bool usage;  // the usage lines alone; else the title and notice lines
    };
    const Case cases[] = {{{"--help"}, true}, {{"-h"}, true}, {{"--version"}, false}};
    for (const std::string& program : program_folders()) {
        fixture::Sandbox box;
        // A run without arguments shows the title, the notice, an empty line
        // and the usage lines.
        const fixture::RunResult bare = box.run(program, {});
        ASSERT_EQ(bare.status, 1) << program;
        const std::string notice = "License.\n";
        const std::size_t version_end = bare.output.find(notice) + notice.size();
        ASSERT_EQ(bare.output.substr(version_end, 1), "\n") << program;
        const std::string usage = bare.output.substr(version_end + 1);
        ASSERT_NE(usage.find("Usage: " + program + " "), std::string::npos) << program;
        for (const Case& c : cases) {
            const fixture::RunResult r = box.run(program, c.args);
            const std::string expected = c.usage ? usage : bare.output.substr(0, version_end);
            EXPECT_EQ(r.output, expected) << program << " " << c.args[0];
            EXPECT_EQ(r.status, 0) << program << " " << c.args[0];
            EXPECT_EQ(r.errors, "") << program << " " << c.args[0];
        }
    }
}

}  // namespace
