#include "tests/support/runner.h"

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
    char tmpl[] = "/tmp/boardkit-test-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
}

Sandbox::~Sandbox() {
    std::error_code ec;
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
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Sandbox::read_text(const std::string& name) const {
    Bytes b = read(name);
    return std::string(b.begin(), b.end());
}

bool Sandbox::exists(const std::string& name) const {
    struct stat st {};
    return ::lstat(path(name).c_str(), &st) == 0;
}

namespace {
double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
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
    for (std::string& a : strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A sanitizer report must not pass for one of the programs' own statuses.
    std::vector<std::string> environment = {"ASAN_OPTIONS=exitcode=86:detect_leaks=1",
                                            "UBSAN_OPTIONS=halt_on_error=1:exitcode=87:print_stacktrace=1"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0 && std::strncmp(*e, "UBSAN_OPTIONS=", 14) != 0) environment.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    if (max_open_files == 0) {
        // Spawned, not forked: a sanitized test process is large, and copying
        // its page tables for every run would cost more than the run.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // Only the three standard streams reach the program.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (pid < 0) throw std::runtime_error("cannot start " + exe);
    } else {
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (close_range(3, ~0u, 0) != 0)
                for (int fd = 3, last = static_cast<int>(sysconf(_SC_OPEN_MAX)); fd < last && fd < 65536; ++fd) close(fd);
            rlimit limit{static_cast<rlim_t>(max_open_files), static_cast<rlim_t>(max_open_files)};
            setrlimit(RLIMIT_NOFILE, &limit);
            if (chdir(dir_.c_str()) != 0) _exit(127);
            execve(exe.c_str(), argv.data(), envp.data());
            _exit(127);
        }
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    RunResult run;
    std::size_t sent = 0;
    bool in_open = true, out_open = true, err_open = true;
    if (keys.empty()) {
        close(in[1]);
        in_open = false;
    }
    double deadline = now() + seconds;
    while (out_open || err_open) {
        pollfd fds[3];
        int n = 0;
        int out_i = -1, err_i = -1, in_i = -1;
        if (out_open) fds[out_i = n++] = {out[0], POLLIN, 0};
        if (err_open) fds[err_i = n++] = {err[0], POLLIN, 0};
        if (in_open) fds[in_i = n++] = {in[1], POLLOUT, 0};
        int ready = poll(fds, static_cast<nfds_t>(n), 100);
        if (now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        if (ready <= 0) continue;
        char buf[65536];
        auto drain = [&](int i, int fd, std::string& to, bool& open) {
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
            ssize_t put = ::write(in[1], keys.data() + sent, keys.size() - sent);
            if (put > 0) sent += static_cast<std::size_t>(put);
            if (put < 0 || sent == keys.size()) {
                close(in[1]);
                in_open = false;
            }
        }
    }
    if (in_open) close(in[1]);
    close(out[0]);
    close(err[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

}  // namespace fixture
