/*
 * Runs a program as a child process with pipes for its standard streams, and turns what it printed
 * and how it ended into a result. The run first prepares arguments and environment, then starts
 * the child by spawn or fork, then feeds keys and collects output in one poll loop, and last reaps
 * the child. One deadline covers both the loop and the wait for the end. The sandbox folder is the
 * child's working directory, so files written before a run and read after it go by plain names.
 */
#include "tests/support/runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>

extern char** environ;

namespace fixture {

std::string program_path(const std::string& program) {
    if (program.rfind('/', 0) == 0) return program;  // a consumer's program, as /usr/bin/gerbv
    return std::string(BOARDKIT_BIN_DIR) + "/" + program;
}

std::string banner(const std::string& title) {
    return title + "Boardkit (C) 2026 The Boardkit authors. MIT License.\n\n";
}

Sandbox::Sandbox() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/boardkit-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
}

Sandbox::~Sandbox() {
    std::error_code ec;
    // A test may have taken away the folder's write permission, and its entries could then not be
    // removed. Both calls report through ec, so the destructor does not throw.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
}

void Sandbox::write(const std::string& name, const Bytes& bytes) const {
    std::ofstream f(path(name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Sandbox::write(const std::string& name, const std::string& text) const {
    std::ofstream f(path(name), std::ios::binary);
    f << text;
}

Bytes Sandbox::read(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    // A file that cannot be opened reads as empty; exists() tells the two apart.
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Sandbox::read_text(const std::string& name) const {
    Bytes b = read(name);
    return std::string(b.begin(), b.end());
}

bool Sandbox::exists(const std::string& name) const {
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return ::lstat(path(name).c_str(), &st) == 0;
}

namespace {
double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The process holds a file under `folder` open for writing.
bool writes_in(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
        std::error_code link_ec;
        const std::string target = std::filesystem::read_symlink(e.path(), link_ec).string();
        // The slash keeps a folder whose name merely begins the same from matching. A descriptor
        // closed since the listing gives link_ec and is passed over.
        if (link_ec || target.rfind(folder + "/", 0) != 0) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + e.path().filename().string());
        std::string key;
        unsigned long flags = 0;
        while (info >> key)
            if (key == "flags:" && info >> std::oct >> flags) break;
        // The access mode is a field of two bits, not a flag: 0100001 masks to 1, O_WRONLY, and
        // counts as writing, as does O_RDWR.
        if ((flags & O_ACCMODE) != O_RDONLY) return true;
    }
    return false;
}
}  // namespace

RunResult Sandbox::run(const std::string& program, const std::vector<std::string>& args, const std::string& keys,
                 int seconds) const {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
    std::string exe = program_path(program);
    std::vector<std::string> strings = args;
    strings.insert(strings.begin(), program);
    std::vector<char*> argv;
    // The pointers lead into `strings`, which must not change from here until the program has
    // started.
    for (std::string& a : strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A sanitizer report must not pass for one of the programs' own statuses.
    std::vector<std::string> environment = {"ASAN_OPTIONS=exitcode=86:detect_leaks=1",
                                            "UBSAN_OPTIONS=halt_on_error=1:exitcode=87:print_stacktrace=1"};
    // The caller's own sanitizer options are dropped, so the two set above are the ones that hold.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "UBSAN_OPTIONS=", 14) != 0) environment.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    // No one reads a closed screen from the start: every write fails.
    if (screen_closed) close(out[0]);
    int screen = out[1];
    if (!screen_file.empty()) {
        const std::string file = screen_file[0] == '/' ? screen_file : path(screen_file);
        screen = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (screen < 0) throw std::runtime_error("cannot open " + screen_file);
    }
    pid_t pid = -1;
    // posix_spawn cannot set resource limits, so a run with either limit is forked and sets them
    // itself before execve.
    if (max_open_files == 0 && memory_limit == 0) {
        // Spawned, not forked: a sanitized test process is large, and copying
        // its page tables for every run would cost more than the run.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, screen, 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The actions run in the order they are added: closed before the dup2 calls, these
        // descriptors would be opened again by them.
        for (int fd : closed_descriptors) posix_spawn_file_actions_addclose(&actions, fd);
        // Only the three standard streams reach the program.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        // The folder has changed by the time exe is looked up, so a relative path would be
        // resolved inside the sandbox.
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid < 0) throw std::runtime_error("cannot start " + exe);
    } else {
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(screen, 1);
            dup2(err[1], 2);
            // This comes before the limit on open files, because the fallback loop takes its upper
            // end from that limit.
            if (close_range(3, ~0u, 0) != 0)
                for (int fd = 3, last = static_cast<int>(sysconf(_SC_OPEN_MAX)); fd < last && fd < 65536; ++fd) close(fd);
            for (int fd : closed_descriptors) close(fd);
            if (max_open_files != 0) {
                rlimit limit{static_cast<rlim_t>(max_open_files), static_cast<rlim_t>(max_open_files)};
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            if (memory_limit != 0) {
                rlimit limit{static_cast<rlim_t>(memory_limit), static_cast<rlim_t>(memory_limit)};
                setrlimit(RLIMIT_AS, &limit);
            }
            if (chdir(dir_.c_str()) != 0) _exit(127);
            execve(exe.c_str(), argv.data(), envp.data());
            // _exit leaves out the exit handlers and buffered output that the child copied from
            // the test process. A forked program that cannot start thus shows as status 127, where
            // the spawned one throws.
            _exit(127);
        }
    }
    // The parent gives up the child's ends. If it kept the writing ends of out and err, their
    // readers would never see end of file and the loop below would run to the deadline.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (screen != out[1]) close(screen);
    // Writing keys to a program that has already ended must fail with an error instead of killing
    // the tests. The setting stays for the whole test process.
    signal(SIGPIPE, SIG_IGN);
    // A program that does not read its keys could otherwise block the write while its own output
    // pipe fills up, and both sides would wait forever.
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    RunResult run;
    std::size_t sent = 0;
    bool in_open = true, out_open = true, err_open = true;
    // Keys sent, standard input is closed, unless a signal is still to come.
    const bool hold_input = interrupt.signal != 0;
    bool interrupted = !hold_input;
    if (keys.empty() && !hold_input) {
        close(in[1]);
        in_open = false;
    }
    if (screen_closed) out_open = false;
    double deadline = now() + seconds;
    while (out_open || err_open) {
        if (!interrupted && run.output.find(interrupt.text) != std::string::npos &&
            (!interrupt.writing || writes_in(pid, dir_))) {
            kill(pid, interrupt.signal);
            interrupted = true;
        }
        pollfd fds[3];
        int n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_open) fds[out_i = n++] = {out[0], POLLIN, 0};
        if (err_open) fds[err_i = n++] = {err[0], POLLIN, 0};
        if (in_open && sent < keys.size()) fds[in_i = n++] = {in[1], POLLOUT, 0};
        // Opening a file for writing does not wake poll, so while a signal is pending the
        // conditions are looked at every 5 ms.
        int ready = poll(fds, static_cast<nfds_t>(n), interrupted ? 100 : 5);
        if (now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        if (ready <= 0) continue;
        char buf[65536];
        auto drain = [&](int i, int fd, std::string& to, bool& open) {
            // A hangup is read too: bytes may still be in the pipe, and only a read of 0 shows
            // that it is drained.
            if (i < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t got = ::read(fd, buf, sizeof buf);
            if (got > 0)
                to.append(buf, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                open = false;
        };
        drain(out_i, out[0], run.output, out_open);
        drain(err_i, err[0], run.errors, err_open);
        if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = sent < keys.size() ? ::write(in[1], keys.data() + sent, keys.size() - sent) : 0;
            if (put > 0) sent += static_cast<std::size_t>(put);
            // A failed write ends the sending. With a signal to come the pipe stays open after the
            // last key, so the program does not meet end of input first.
            if (put < 0 || (sent == keys.size() && !hold_input)) {
                close(in[1]);
                in_open = false;
            }
        }
    }
    if (in_open) close(in[1]);
    if (!screen_closed) close(out[0]);
    close(err[0]);
    // The screen and the error stream may have been closed by the program
    // itself: it still gets its time to end.
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            break;
        }
        // A program killed at the deadline, here or in the loop above, is reaped by this wait and
        // reports 128 + 9 = 137.
        usleep(2000);
    }
    // Read only now, when the program has ended and its text is complete. An absolute screen file
    // is not read back.
    if (!screen_file.empty() && screen_file[0] != '/') run.output = read_text(screen_file);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

std::string example_text(const std::string& name) {
    const std::string path = std::string(BOARDKIT_EXAMPLES_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot read " << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes example(const std::string& name) {
    const std::string text = example_text(name);
    return Bytes(text.begin(), text.end());
}

std::string dos(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    // Nothing can be escaped within single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace fixture
