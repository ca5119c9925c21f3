// The frame's paths through one program as one table: argument counts, the
// overwrite question, the confirmation, files that cannot be opened, refused
// arguments and an output that takes no byte (/dev/full, which exists, so
// the overwrite question comes first). Each case runs in a sandbox of its
// own that holds the inputs and, when the case says so, an old output
// ("old"). Whatever the path, the inputs stay as they were and nothing but
// the inputs and the output is left in the folder; the output holds what
// the case says it writes, or else is as it was before the run (the old
// bytes, or no file).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/runner.h"

namespace fixture {

struct FramePath {
    const char* what;
    std::vector<std::string> args;
    bool output_exists;  // an old output is there before the run
    std::string keys;
    std::string output;  // printed after the banner
    int status;
    std::optional<Bytes> written = std::nullopt;  // the output after a run that writes it
};

struct FrameFiles {
    std::string program;
    std::string head;  // the banner
    std::vector<std::pair<std::string, Bytes>> inputs;
    std::string output;  // the output's name in the folder
    long long memory_limit = 0;  // when set, the address space of every run
};

void check_frame_paths(const FrameFiles& files, const std::vector<FramePath>& cases);

// The confirmation a program asks for before it works.
inline const std::string kProceed = "Proceed? [Y]/N  ";

// The question a run asks before it writes over `output`.
std::string overwrite_question(const std::string& output);

// Text as file bytes.
Bytes bytes_of(const std::string& text);

}  // namespace fixture
