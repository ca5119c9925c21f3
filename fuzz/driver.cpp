// libFuzzer driver that runs one whole program in-process: its argument
// reading, its frame and its processing step, on input files made from the
// fuzz data. The program's own main is compiled as boardkit_program_main;
// BOARDKIT_FUZZ_PROGRAM names it (the folder name, lower case).
//
// Every run starts in a scratch folder with the input files freshly written
// and the outputs removed, so the overwrite question never comes; standard
// input is /dev/zero, so each question reads byte 0, "another key", and a
// confirmation proceeds. Standard output goes to /dev/null. After the run
// every input file must still hold exactly what was written, and no file
// descriptor may be left open.
//
// Since the process works in its scratch folder, the paths on libFuzzer's
// own command line (corpus folders, inputs, artifact prefix) are made
// absolute first, and crash inputs go to the folder the target was started
// in unless -artifact_prefix says otherwise.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "boardkit/console/console.h"
#include "fuzz/targets.h"

int boardkit_program_main(int argc, char** argv);

namespace {

const fuzzing::Program* g_program = nullptr;
std::string g_folder;

void fail(const char* what) {
    std::fprintf(stderr, "fuzz driver: %s\n", what);
    std::abort();
}

void remove_scratch_folder() {
    if (g_folder.empty()) return;
    if (::chdir("/") != 0) return;
    for (const char* name : g_program->inputs) ::unlink((g_folder + "/" + name).c_str());
    for (const char* name : g_program->outputs) ::unlink((g_folder + "/" + name).c_str());
    ::rmdir(g_folder.c_str());
}

std::vector<std::string> g_arguments;
std::vector<char*> g_argv;

std::string absolute(const std::string& path, const std::string& folder) {
    return path.empty() || path[0] == '/' ? path : folder + "/" + path;
}

// libFuzzer reads its command line after this initialisation.
void make_paths_absolute(int* argc, char*** argv) {
    char here[4096];
    if (!::getcwd(here, sizeof here)) fail("cannot tell the working folder");
    const std::string folder = here;
    static const char* const kPathFlags[] = {"artifact_prefix", "exact_artifact_path", "dict", "merge_control_file",
                                             "features_dir", "data_flow_trace"};
    bool has_prefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        if (i == 0) {
        } else if (a[0] != '-') {
            a = absolute(a, folder);
        } else if (const std::size_t eq = a.find('='); eq != std::string::npos) {
            const std::string flag = a.substr(a.find_first_not_of('-'), eq - a.find_first_not_of('-'));
            for (const char* path_flag : kPathFlags)
                if (flag == path_flag) a = a.substr(0, eq + 1) + absolute(a.substr(eq + 1), folder);
            has_prefix = has_prefix || flag == "artifact_prefix";
        }
        g_arguments.push_back(a);
    }
    if (!has_prefix) g_arguments.push_back("-artifact_prefix=" + folder + "/");
    for (std::string& a : g_arguments) g_argv.push_back(a.data());
    g_argv.push_back(nullptr);
    *argc = static_cast<int>(g_arguments.size());
    *argv = g_argv.data();
}

int lowest_free_fd() {
    const int fd = ::dup(STDIN_FILENO);
    if (fd >= 0) ::close(fd);
    return fd;
}

void write_file(const char* name, std::string_view bytes) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write an input file");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) fail("cannot write an input file");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

bool file_holds(const char* name, std::string_view bytes) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::string now;
    char block[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n <= 0) break;
        now.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return now == bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    g_program = fuzzing::find_program(BOARDKIT_FUZZ_PROGRAM);
    if (!g_program) fail("unknown program " BOARDKIT_FUZZ_PROGRAM);
    make_paths_absolute(argc, argv);
    // A folder of its own for every fuzzing process, in memory when it can be.
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/boardkit-fuzz-" BOARDKIT_FUZZ_PROGRAM "-XXXXXX";
    if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) fail("cannot make a scratch folder");
    g_folder = pattern;
    std::atexit(remove_scratch_folder);
    const int null_out = ::open("/dev/null", O_WRONLY);
    const int zero_in = ::open("/dev/zero", O_RDONLY);
    if (null_out < 0 || zero_in < 0 || ::dup2(null_out, STDOUT_FILENO) < 0 || ::dup2(zero_in, STDIN_FILENO) < 0)
        fail("cannot redirect standard input and output");
    ::close(null_out);
    ::close(zero_in);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzzing::Run run = fuzzing::decode(*g_program, data, size);
    for (std::size_t i = 0; i < run.files.size(); ++i) write_file(g_program->inputs[i], run.files[i]);
    for (const char* name : g_program->outputs) ::unlink(name);

    // The command line, alive for the whole run.
    std::string program_name = g_program->name;
    for (char& c : program_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::vector<std::string> words;
    words.push_back(program_name);
    words.insert(words.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // libFuzzer itself may open descriptors between runs (its symbolizer),
    // so the run is measured on its own.
    const int free_fd = lowest_free_fd();
    try {
        boardkit_program_main(static_cast<int>(words.size()), argv.data());
    } catch (const boardkit::RunEnded&) {
    }

    for (std::size_t i = 0; i < run.files.size(); ++i) {
        if (!file_holds(g_program->inputs[i], run.files[i])) {
            std::fprintf(stderr, "fuzz driver: the run changed its input file %s\n", g_program->inputs[i]);
            __builtin_trap();
        }
    }
    if (lowest_free_fd() != free_fd) {
        char path[64], target[256] = "?";
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", free_fd);
        const ssize_t n = ::readlink(path, target, sizeof target - 1);
        if (n > 0) target[n] = '\0';
        std::fprintf(stderr, "fuzz driver: the run left a file open (descriptor %d: %s)\n", free_fd, target);
        __builtin_trap();
    }
    return 0;
}
