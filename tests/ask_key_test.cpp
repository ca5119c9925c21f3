// The keystroke on a real terminal: raw, without echo or Enter, escape
// sequences read whole, Ctrl-C still interrupting, and the terminal put back
// as it was on every way out. Run through FENTO's two questions on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "tests/support/runner.h"

using namespace fixture;

namespace {

struct Step {
    std::string wait_for;  // in the output so far
    std::string keys;      // then typed
};

struct TerminalRun {
    std::string output;  // CR dropped
    int status = -1;
    termios after{};  // the terminal once the program has ended
};

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

TerminalRun run_on_terminal(const Sandbox& box, const std::vector<std::string>& args, const std::vector<Step>& steps,
                            termios* before) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    std::string slave_name = ptsname(master);
    int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(slave, before);
    std::string exe = program_path("FENTO");
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int tty = open(slave_name.c_str(), O_RDWR);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        if (chdir(box.path("").c_str()) != 0) _exit(127);
        std::vector<std::string> copy = args;
        std::vector<char*> argv{const_cast<char*>("FENTO")};
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    TerminalRun run;
    std::string raw;
    std::size_t step = 0;
    double deadline = now() + 10;
    int wstatus = 0;
    bool ended = false;
    while (now() < deadline) {
        if (step < steps.size() && raw.find(steps[step].wait_for) != std::string::npos) {
            if (!steps[step].keys.empty() && write(master, steps[step].keys.data(), steps[step].keys.size()) < 0) break;
            ++step;
            continue;
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[4096];
            ssize_t got = read(master, buf, sizeof buf);
            if (got > 0) raw.append(buf, static_cast<std::size_t>(got));
        }
        if (!ended && waitpid(pid, &wstatus, WNOHANG) == pid) ended = true;
        if (ended && poll(&p, 1, 0) <= 0) break;
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    }
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    tcgetattr(slave, &run.after);
    close(slave);
    close(master);
    for (char c : raw)
        if (c != '\r') run.output.push_back(c);
    return run;
}

const std::string kOverwrite = "overwrite? Y/[N]: ";
const std::string kProceed = "Proceed? [Y]/N  ";
const std::string kConfirm = "All routes/pads with Netname [GND     ] will be cleared to NULL\n" + kProceed;

TEST(AskKey, RawKeystrokesOnATerminal) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string after_overwrite;  // what follows the overwrite question
        int status;
        bool changed;
    };
    const Case cases[] = {
        {"y then Enter proceeds", {{kOverwrite, "y"}, {kProceed, "\r"}}, "YES...\n" + kConfirm + "YES...\nWorking...", 0, true},
        {"Y then n cancels", {{kOverwrite, "Y"}, {kProceed, "n"}}, "YES...\n" + kConfirm + "Cancelled.\n", 0, false},
        {"Esc at the overwrite question", {{kOverwrite, "\x1b"}}, "Cancelled.\n", 0, false},
        {"Enter at the overwrite question", {{kOverwrite, "\r"}}, "Cancelled.\n", 0, false},
        {"an arrow key is another key", {{kOverwrite, "Y"}, {kProceed, "\x1b[A"}}, "YES...\n" + kConfirm + "YES...\nWorking...", 0, true},
        {"an F5 key is another key", {{kOverwrite, "y"}, {kProceed, "\x1b[15~"}}, "YES...\n" + kConfirm + "YES...\nWorking...", 0, true},
        {"lone Esc at the confirmation", {{kOverwrite, "y"}, {kProceed, "\x1b"}}, "YES...\n" + kConfirm + "Cancelled.\n", 0, false},
        {"keys typed ahead answer", {{"", "yN"}}, "YES...\n" + kConfirm + "Cancelled.\n", 0, false},
        {"Ctrl-C interrupts", {{kOverwrite, "\x03"}}, "", 128 + SIGINT, false},
    };
    for (const Case& c : cases) {
        Sandbox box;
        Board b;
        Module m;
        m.pads = {{"1", "GND"}};
        b.modules = {m};
        b.tracks = {{0, 10, 0, 0, b.net_id(0, 0)}};
        box.write("in.brd", b.bytes());
        box.write("out.brd", std::string("old"));
        termios before{};
        TerminalRun r = run_on_terminal(box, {"in.brd", "out.brd", "GND"}, c.steps, &before);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
        std::size_t q = r.output.find(kOverwrite);
        ASSERT_NE(q, std::string::npos) << c.what;
        std::string rest = r.output.substr(q + kOverwrite.size());
        if (c.what != std::string("keys typed ahead answer")) {
            // Nothing echoed: the answer follows the question directly.
            EXPECT_EQ(rest.substr(0, c.after_overwrite.size()), c.after_overwrite) << c.what;
        } else {
            EXPECT_NE(rest.find(c.after_overwrite), std::string::npos) << c.what << "\n" << r.output;
        }
        EXPECT_EQ(box.read_text("out.brd") != "old", c.changed) << c.what;
        EXPECT_EQ(r.after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG)) << c.what;
        EXPECT_EQ(r.after.c_cc[VMIN], before.c_cc[VMIN]) << c.what;
    }
}

}  // namespace
