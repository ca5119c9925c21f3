/*
 * Runs a program with a pseudo-terminal as its three standard streams and plays a list of steps
 * against it. One loop searches the collected screen text for the current step's text, sends its
 * signal or keys, and otherwise reads more. The parent's own slave descriptor serves to read the
 * settings before and after.
 */
#include "tests/support/terminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace fixture {

namespace {
double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
}  // namespace

TerminalRun run_on_terminal(const Sandbox& box, const std::string& program, const std::vector<std::string>& args,
                            const std::vector<Step>& steps, termios* before) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    std::string slave_name = ptsname(master);
    int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    tcgetattr(slave, before);
    std::string exe = program_path(program);
    pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, so the open below, without O_NOCTTY, makes
        // this one it, and control keys can raise signals.
        setsid();
        int tty = open(slave_name.c_str(), O_RDWR);
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        if (chdir(box.path("").c_str()) != 0) _exit(127);
        std::vector<std::string> copy = args;
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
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
        // The search covers all text since the start, with its CRs, so a text already shown
        // matches at once.
        if (step < steps.size() && raw.find(steps[step].wait_for) != std::string::npos) {
            if (steps[step].signal != 0) {
                kill(pid, steps[step].signal);
            } else if (!steps[step].keys.empty() && write(master, steps[step].keys.data(), steps[step].keys.size()) < 0) {
                break;
            }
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
        // After the end, reading goes on until the terminal is empty, so the last output is kept.
        if (ended && poll(&p, 1, 0) <= 0) break;
    }
    // Reached at the deadline or after a failed write; a program killed here reports 137.
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    }
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    // The slave was held open throughout, so the settings the program left can still be read.
    tcgetattr(slave, &run.after);
    close(slave);
    close(master);
    for (char c : raw)
        if (c != '\r') run.output.push_back(c);
    return run;
}

}  // namespace fixture
