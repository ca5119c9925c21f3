// Runs a built program on a pseudo-terminal, as a user at a terminal would:
// waits for texts on the screen and types keys (or sends a signal) in turn.
#pragma once

#include <string>
#include <termios.h>
#include <vector>

#include "tests/support/runner.h"

namespace fixture {

struct Step {
    std::string wait_for;  // in the output so far
    std::string keys;      // then typed
    int signal = 0;        // or, when set, sent to the program
};

struct TerminalRun {
    std::string output;  // CR dropped
    int status = -1;     // 128 + n when killed by signal n
    termios after{};     // the terminal once the program has ended
};

// `before` receives the terminal's settings before the run.
TerminalRun run_on_terminal(const Sandbox& box, const std::string& program, const std::vector<std::string>& args,
                            const std::vector<Step>& steps, termios* before);

}  // namespace fixture
