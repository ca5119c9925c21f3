// Starts a built program in a scratch folder with arguments and keystrokes
// (bytes on its standard input) and hands back what it printed, its exit
// status and the files it left.
#pragma once

#include <string>
#include <vector>

#include "tests/support/board_builder.h"

namespace fixture {

struct RunResult {
    std::string output;  // standard output
    // Standard error: a program writes there only when its screen could not
    // be written; the boardkit command writes its errors and warnings there.
    std::string errors;
    int status = -1;     // exit status; 128 + n when killed by signal n
};

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const Bytes& bytes) const;
    void write(const std::string& name, const std::string& text) const;
    Bytes read(const std::string& name) const;
    std::string read_text(const std::string& name) const;
    bool exists(const std::string& name) const;

    // Runs bin/<program> (or a program named by its absolute path) in the
    // sandbox folder; `keys` is all of its standard
    // input. A run that takes longer than `seconds` is killed.
    RunResult run(const std::string& program, const std::vector<std::string>& args, const std::string& keys = "",
            int seconds = 20) const;

    // When set, a run may hold at most this many open descriptors.
    int max_open_files = 0;
    // When set, a run may map at most this many bytes (RLIMIT_AS).
    long long memory_limit = 0;
    // Standard descriptors (0, 1, 2) the run starts with closed.
    std::vector<int> closed_descriptors;
    // The screen is a pipe whose reading end is closed before the run starts.
    bool screen_closed = false;
    // When set, the screen is this file (a name in the sandbox, whose text
    // becomes `output` after the run, or an absolute path such as /dev/full).
    std::string screen_file;
    // When `signal` is set, standard input stays open after the keys, and the
    // run is sent the signal once its screen shows `text` (empty: at once)
    // and, with `writing`, it holds a file of the sandbox open for writing.
    struct Interrupt {
        int signal = 0;
        std::string text;
        bool writing = false;
    } interrupt;

private:
    std::string dir_;
};

// Path of a built program; an absolute path names itself.
std::string program_path(const std::string& program);

// What every run prints first: the title line, the notice line, an empty line.
std::string banner(const std::string& title);

// A file of examples/, whole (empty, and the test fails, when it cannot be read).
Bytes example(const std::string& name);
std::string example_text(const std::string& name);

// Lines as DOS text: each ends in CR LF.
std::string dos(const std::vector<std::string>& lines);

// A word for sh -c: in single quotes, its own single quotes escaped.
std::string shell_quoted(const std::string& s);

}  // namespace fixture
