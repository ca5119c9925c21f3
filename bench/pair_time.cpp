// Times two commands in interleaved pairs, A B A B ..., so that a machine
// busy for a moment weighs on both alike, and prints
//   A_SECONDS B_SECONDS RATIO A_PEAK_KB
// the median wall time of each, the median of the pairs' ratios A/B and the
// median peak memory (max RSS) of A's runs. Each command is run without a
// shell, its standard input empty, its standard output into OUT (emptied
// at each run; "-" for /dev/null) and its standard error thrown away. One warm-up pair first.
//   pair_time RUNS OUT_A OUT_B -- COMMAND_A [ARG ...] -- COMMAND_B [ARG ...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double seconds = 0;
    long peak_kb = 0;
};

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One run of `argv` with its output into `out`; false when it cannot start.
bool run_once(char** argv, const char* out, Run& run) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const char* to = std::strcmp(out, "-") == 0 ? "/dev/null" : out;
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const double start = now();
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (failed != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    run.seconds = now() - start;
    run.peak_kb = usage.ru_maxrss;
    return true;
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int first_dashes = 4;
    if (argc < 8 || std::strcmp(argv[first_dashes], "--") != 0) {
        std::fprintf(stderr, "Usage: pair_time RUNS OUT_A OUT_B -- COMMAND_A [ARG ...] -- COMMAND_B [ARG ...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    char** a = argv + first_dashes + 1;
    char** b = nullptr;
    for (int i = first_dashes + 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) {
            argv[i] = nullptr;
            b = argv + i + 1;
            break;
        }
    if (runs < 1 || b == nullptr || *a == nullptr || *b == nullptr) {
        std::fprintf(stderr, "pair_time: RUNS must be 1 or more, and both commands given\n");
        return 2;
    }
    std::vector<double> a_seconds, b_seconds, ratios;
    std::vector<long> a_peaks;
    for (int i = 0; i <= runs; ++i) {  // the first pair warms up
        Run ra, rb;
        if (!run_once(a, argv[2], ra) || !run_once(b, argv[3], rb)) {
            std::fprintf(stderr, "pair_time: cannot run %s or %s\n", a[0], b[0]);
            return 1;
        }
        if (i == 0) continue;
        a_seconds.push_back(ra.seconds);
        b_seconds.push_back(rb.seconds);
        ratios.push_back(ra.seconds / rb.seconds);
        a_peaks.push_back(ra.peak_kb);
    }
    std::printf("%.6f %.6f %.4f %ld\n", median(a_seconds), median(b_seconds), median(ratios), median(a_peaks));
    return 0;
}
