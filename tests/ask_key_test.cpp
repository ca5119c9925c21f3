// The keystroke on a real terminal: raw, without echo or Enter, escape
// sequences read whole, Ctrl-C still interrupting, and the terminal put back
// as it was on every way out, a signal that ends the process included. Run through FENTO's two questions on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <termios.h>

#include "tests/support/runner.h"
#include "tests/support/sanitizer.h"
#include "tests/support/terminal.h"

using namespace fixture;

namespace {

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
        // Any signal that ends the process puts the terminal back first.
        {"USR1 at the overwrite question", {{kOverwrite, "", SIGUSR1}}, "", 128 + SIGUSR1, false},
        {"ALRM at the confirmation", {{kOverwrite, "y"}, {kProceed, "", SIGALRM}}, "YES...\n" + kConfirm, 128 + SIGALRM,
         false},
        // Under AddressSanitizer its own report ends the run, after the
        // terminal is put back.
        {"SEGV at the overwrite question", {{kOverwrite, "", SIGSEGV}}, "", TESTS_ADDRESS_SANITIZED ? 1 : 128 + SIGSEGV,
         false},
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
        TerminalRun r = run_on_terminal(box, "FENTO", {"in.brd", "out.brd", "GND"}, c.steps, &before);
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
