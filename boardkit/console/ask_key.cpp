// The yes/no keystroke. On a terminal one key is read raw (no echo, no
// Enter) and the terminal is put back on every way out, signals included.
// Without a terminal, each question takes one byte of standard input.
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "boardkit/console/console.h"
#include "boardkit/format/exit_guard.h"

namespace boardkit {

namespace {

constexpr unsigned char kEsc = 0x1B;

int answer_for(unsigned char c) {
    switch (c) {
    case 'Y':
    case 'y': return kKeyYes;
    case 'N':
    case 'n': return kKeyNo;
    case kEsc: return kKeyEsc;
    default: return kKeyOther;
    }
}

// Reads one byte; false at end of input, on an error, or when a timed read
// (VMIN 0) finds nothing.
bool read_byte(unsigned char& c) {
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1;
    }
}

// Terminal state while a key is awaited. Every signal that ends the process
// puts the terminal back first (the exit guard); Ctrl-Z puts it back, stops,
// and after `fg` goes raw again for the key.
struct termios g_saved;
struct termios g_raw;
struct sigaction g_old_stop;

void on_stop(int sig) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction mine {};
    sigaction(sig, &dfl, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    sigaction(sig, &mine, nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_raw);
}

void set_handlers() {
    guard_terminal(g_saved);
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, &g_old_stop);
}

void restore_handlers() {
    sigaction(SIGTSTP, &g_old_stop, nullptr);
    guard_terminal_off();
}

// After an Esc: more bytes arriving at once are an escape sequence (arrow,
// function key, Alt+key), read whole; nothing more is the Esc key itself.
int after_escape() {
    struct termios timed = g_raw;
    timed.c_cc[VMIN] = 0;
    timed.c_cc[VTIME] = 1;  // a tenth of a second
    tcsetattr(STDIN_FILENO, TCSANOW, &timed);
    unsigned char c;
    int answer = kKeyEsc;
    if (read_byte(c)) {
        answer = kKeyOther;
        if (c == '[' || c == 'O') {
            // CSI or SS3: parameters, then one final byte 0x40..0x7E.
            while (read_byte(c) && !(c >= 0x40 && c <= 0x7E)) {
            }
        }
    }
    return answer;
}

int terminal_key() {
    g_raw = g_saved;
    g_raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    set_handlers();
    // TCSANOW keeps a key typed ahead of the question. The terminal is raw
    // before the question shows, so no key typed after it is ever echoed.
    tcsetattr(STDIN_FILENO, TCSANOW, &g_raw);
    screen().flush();
    unsigned char c;
    int answer = kKeyEsc;
    if (read_byte(c)) answer = c == kEsc ? after_escape() : answer_for(c);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    restore_handlers();
    return answer;
}

}  // namespace

int ask_key() {
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_saved) == 0) return terminal_key();
    screen().flush();
    unsigned char c;
    if (!read_byte(c)) return kKeyEsc;
    return answer_for(c);
}

}  // namespace boardkit
