#include "boardkit/format/exit_guard.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <cstring>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace boardkit {

void remove_guarded_temps();

namespace {

// Every signal whose default action ends the process (and can be caught).
// SIGTSTP stops instead; the question handles it itself.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                                  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,  SIGSYS};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

constexpr int kTempSlots = 8;
constexpr int kFolderSlots = 32;  // the staging folder and the folders made for it

struct GuardedFolder {
    char path[PATH_MAX];
    volatile sig_atomic_t used;
    bool emptied;
};

struct termios g_terminal;
volatile sig_atomic_t g_terminal_raw = 0;
char g_temps[kTempSlots][PATH_MAX];
volatile sig_atomic_t g_temp_used[kTempSlots];
GuardedFolder g_folders[kFolderSlots];
int g_pending = 0;
bool g_installed[kSignalCount + 64];
struct sigaction g_previous[kSignalCount + 64];

// The files of a folder, removed with the system calls alone: a signal
// handler may not use opendir().
void empty_folder(const char* path) {
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char entries[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            struct Entry {
                unsigned long long inode;
                long long offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const auto* e = reinterpret_cast<const Entry*>(entries + at);
            if (std::strcmp(e->name, ".") != 0 && std::strcmp(e->name, "..") != 0) unlinkat(fd, e->name, 0);
            at += e->length;
        }
    }
    close(fd);
}

void remove_guarded_folders() {
    for (int i = kFolderSlots - 1; i >= 0; --i) {
        if (!g_folders[i].used) continue;
        if (g_folders[i].emptied) empty_folder(g_folders[i].path);
        rmdir(g_folders[i].path);
    }
}

void put_right() {
    if (g_terminal_raw) tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
    remove_guarded_temps();
    remove_guarded_folders();
}

// Slots 0 to 21 are the listed signals; slot 22 is SIGRTMIN, 23 the real-time signal after it.
int signal_at(int i) { return i < kSignalCount ? kEndingSignals[i] : SIGRTMIN + (i - kSignalCount); }
int signal_slots() { return kSignalCount + (SIGRTMAX - SIGRTMIN + 1 < 64 ? SIGRTMAX - SIGRTMIN + 1 : 64); }

int slot_of(int sig) {
    for (int i = 0; i < signal_slots(); ++i)
        if (signal_at(i) == sig) return i;
    return -1;
}

// A crash: the fault comes from the instruction itself, not from outside.
bool is_crash(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGABRT || sig == SIGTRAP ||
           sig == SIGSYS;
}

// Puts everything right, then lets the signal do what it did before the
// guard: its default action, or the crash handler that was there (a
// sanitizer's report), called with the fault's own details.
void on_ending_signal(int sig, siginfo_t* info, void* context) {
    put_right();
    const int i = slot_of(sig);
    struct sigaction before {};
    if (i >= 0) before = g_previous[i];
    sigaction(sig, &before, nullptr);
    if ((before.sa_flags & SA_SIGINFO) != 0) {
        before.sa_sigaction(sig, info, context);
        return;
    }
    if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
        return;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

// A signal at its default action is taken. A crash signal that already has
// a handler (a sanitizer's) is taken too and handed on to it after the
// clean-up. Any other signal that has a handler (a fuzzer's timer, a host
// program's) stays with it, since ending the run's clean-up there would
// break a run that goes on; one the process was started with ignored
// (nohup) stays ignored.
bool takes(int sig, const struct sigaction& old) {
    const bool at_default = (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_DFL;
    const bool ignored = (old.sa_flags & SA_SIGINFO) == 0 && old.sa_handler == SIG_IGN;
    return at_default || (is_crash(sig) && !ignored);
}

void install() {
    struct sigaction sa {};
    sa.sa_sigaction = on_ending_signal;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < signal_slots(); ++i) {
        struct sigaction old {};
        if (sigaction(signal_at(i), nullptr, &old) != 0 || !takes(signal_at(i), old)) continue;
        if (sigaction(signal_at(i), &sa, &g_previous[i]) == 0) g_installed[i] = true;
    }
}

void uninstall() {
    for (int i = 0; i < signal_slots(); ++i) {
        if (g_installed[i]) sigaction(signal_at(i), &g_previous[i], nullptr);
        g_installed[i] = false;
    }
}

void pending_more() {
    if (g_pending++ == 0) install();
}

void pending_less() {
    if (--g_pending == 0) uninstall();
}

}  // namespace

void ready_process() {
    // open takes the lowest free descriptor, so going up from 0 fills each gap with its own
    // number.
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) ::open("/dev/null", O_RDWR);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void guard_terminal(const struct termios& saved) {
    // Stored before the flag goes up: a handler already installed for a temporary file may run in
    // between.
    g_terminal = saved;
    g_terminal_raw = 1;
    pending_more();
}

void guard_terminal_off() {
    if (!g_terminal_raw) return;
    g_terminal_raw = 0;
    pending_less();
}

void guard_temp(const char* name) {
    for (int i = 0; i < kTempSlots; ++i) {
        if (g_temp_used[i]) continue;
        // The name is complete before its slot is marked, so the handler never unlinks half a
        // name.
        std::strncpy(g_temps[i], name, PATH_MAX - 1);
        g_temps[i][PATH_MAX - 1] = '\0';
        g_temp_used[i] = 1;
        pending_more();
        return;
    }
}

void guard_temp_off(const char* name) {
    for (int i = 0; i < kTempSlots; ++i) {
        // An unrecorded name matches no slot and leaves the count as it was.
        if (!g_temp_used[i] || std::strcmp(g_temps[i], name) != 0) continue;
        g_temp_used[i] = 0;
        pending_less();
        return;
    }
}

void guard_folder(const char* path, bool emptied) {
    for (int i = 0; i < kFolderSlots; ++i) {
        if (g_folders[i].used) continue;
        std::strncpy(g_folders[i].path, path, PATH_MAX - 1);
        g_folders[i].path[PATH_MAX - 1] = '\0';
        g_folders[i].emptied = emptied;
        g_folders[i].used = 1;
        pending_more();
        return;
    }
}

void guard_folder_off(const char* path) {
    for (int i = kFolderSlots - 1; i >= 0; --i) {
        if (!g_folders[i].used || std::strcmp(g_folders[i].path, path) != 0) continue;
        g_folders[i].used = 0;
        pending_less();
        return;
    }
}

// Slots stay marked, and the count is untouched.
void remove_guarded_temps() {
    for (int i = 0; i < kTempSlots; ++i)
        if (g_temp_used[i]) unlink(g_temps[i]);
}

}  // namespace boardkit
