// The clean-up on a signal and the handlers already there: a signal at its
// default action cleans up and ends the run; a crash cleans up and then
// reaches the crash handler (a sanitizer's report); any other signal with a
// handler of its own (the fuzzer's timer) reaches it and the run's folders
// stay.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "boardkit/format/exit_guard.h"

namespace {

volatile sig_atomic_t g_handled = 0;

void count_signal(int) { g_handled = g_handled + 1; }

bool folder_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(ExitGuard, ASignalWithAHandlerOfItsOwnReachesIt) {
    struct Case {
        int sig;
        bool folder_stays;  // a crash cleans up first, then its handler reports it
    };
    for (const Case c : {Case{SIGALRM, true}, Case{SIGUSR1, true}, Case{SIGSEGV, false}, Case{SIGBUS, false}}) {
        char name[] = "/tmp/boardkit-guard.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        struct sigaction mine {}, before {};
        mine.sa_handler = count_signal;
        sigemptyset(&mine.sa_mask);
        ASSERT_EQ(::sigaction(c.sig, &mine, &before), 0);
        g_handled = 0;

        boardkit::guard_folder(name, true);
        ::raise(c.sig);
        EXPECT_EQ(g_handled, 1) << "signal " << c.sig;
        EXPECT_EQ(folder_exists(name), c.folder_stays) << "signal " << c.sig;
        boardkit::guard_folder_off(name);

        ::sigaction(c.sig, &before, nullptr);
        ::rmdir(name);
    }
}

TEST(ExitGuard, ASignalAtItsDefaultActionRemovesTheFolderFirst) {
    char name[] = "/tmp/boardkit-guard.XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGUSR2, SIG_DFL);
        boardkit::guard_folder(name, true);
        ::raise(SIGUSR2);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGUSR2);
    EXPECT_FALSE(folder_exists(name));
    ::rmdir(name);
}

}  // namespace
