// The Debian package as an admin meets it: made by CPack from the build,
// installed into a fresh root with dpkg, its programs, manual pages and
// completions at work there, then removed leaving nothing behind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/runner.h"

using namespace fixture;

namespace {

RunResult sh(const Sandbox& box, const std::string& script, int seconds = 20) {
    return box.run("/bin/sh", {"-c", script}, "", seconds);
}

// Every path under `root` but dpkg's own records.
std::vector<std::string> left_in(const std::string& root) {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = e.path().string().substr(root.size());
        if (path != "/var" && path != "/var/lib" && path.rfind("/var/lib/dpkg", 0) != 0) left.push_back(path);
    }
    return left;
}

TEST(Package, InstallsIntoAFreshRootWorksThereAndRemovesCleanly) {
    Sandbox box;
    const RunResult made = sh(box, "cpack -G DEB --config " + shell_quoted(BOARDKIT_BUILD_DIR "/CPackConfig.cmake") +
                                           " -B pkg >/dev/null && ls pkg/*.deb", 240);
    ASSERT_EQ(made.status, 0) << made.output << made.errors;
    const std::string deb = made.output.substr(0, made.output.find('\n'));

    // Its libraries are declared; libzip, loaded only for --zip, is only recommended.
    const std::string depends = sh(box, "dpkg-deb -f " + deb + " Depends").output;
    EXPECT_NE(depends.find("libc6"), std::string::npos) << depends;
    EXPECT_EQ(depends.find("libzip"), std::string::npos) << depends;
    EXPECT_EQ(sh(box, "dpkg-deb -f " + deb + " Recommends").output.rfind("libzip", 0), 0u);

    // A root of its own: dpkg's records only; the programs run on the
    // machine's C library, which that root's records do not hold. (Run as
    // another user than root, dpkg installs the files as that user.)
    const std::string root = box.path("root");
    ASSERT_EQ(sh(box, "mkdir -p root/var/lib/dpkg/info root/var/lib/dpkg/updates && : > root/var/lib/dpkg/status").status, 0);
    const RunResult installed = sh(box, "dpkg --root=root --force-not-root --force-depends -i " + deb, 60);
    ASSERT_EQ(installed.status, 0) << installed.output << installed.errors;

    struct Case {
        std::string command;
        std::string printed;  // the start of what it prints
    };
    const Case cases[] = {
            {"boardkit --version", "boardkit "},
            {"orva --version", "OrCAD/PCB Information Dump Utility"},
            {"orva " + shell_quoted(BOARDKIT_EXAMPLES_DIR "/demo.brd") + " | sed -n 4p", "---HEADER---"},
            {"man -M root/usr/share/man -w boardkit-fab orva", root + "/usr/share/man/man1/boardkit-fab.1\n"},
            {". root/usr/share/bash-completion/completions/boardkit; COMP_WORDS=(boardkit f); COMP_CWORD=1; "
             "_boardkit; echo \"${COMPREPLY[@]}\"",
             "fab\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = box.run("/bin/bash", {"-c", "PATH=\"$PWD/root/usr/bin:$PATH\"; " + c.command});
        EXPECT_EQ(run.status, 0) << c.command << ": " << run.errors;
        EXPECT_EQ(run.output.substr(0, c.printed.size()), c.printed) << c.command;
    }
    for (const char* file : {"usr/bin/zemta", "usr/share/zsh/vendor-completions/_boardkit",
                             "usr/share/fish/vendor_completions.d/boardkit.fish", "usr/share/doc/boardkit/README.md"})
        EXPECT_TRUE(box.exists("root/" + std::string(file))) << file;

    const RunResult removed = sh(box, "dpkg --root=root --force-not-root --purge boardkit", 60);
    ASSERT_EQ(removed.status, 0) << removed.output << removed.errors;
    EXPECT_EQ(left_in(root), std::vector<std::string>{});
}

}  // namespace
