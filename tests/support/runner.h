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
    std::string errors;  // standard error: the programs never write there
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

private:
    std::string dir_;
};

// Path of a built program; an absolute path names itself.
std::string program_path(const std::string& program);

// What every run prints first: the title line, the notice line, an empty line.
std::string banner(const std::string& title);

}  // namespace fixture
