// The programs under the fuzzer and the layout of a fuzz input.
//
// A fuzz input is a few pick bytes followed by the program's input files.
// Each pick byte chooses one command-line argument from a small table of
// realistic and awkward values (byte modulo the table size); a table entry
// of nullptr leaves that argument and every later one out. The files follow
// in the program's order, each but the last ended by kFileSeparator; a file
// the input does not reach is empty.
//
// The same table drives the fuzzing driver, which decodes inputs, and the
// seed generator, which encodes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

inline constexpr std::string_view kFileSeparator = "#--8<--#";

// The values one argument can take. The first `realistic` values are what a
// user would type for the seed boards; the rest are edge values.
struct Choice {
    std::vector<const char*> values;
    std::size_t realistic;
};

// One word of a command line: a fixed file name, or a chosen argument.
struct Word {
    const char* file = nullptr;
    const Choice* choice = nullptr;
};

struct Program {
    const char* name;                  // the folder in programs/, lower case
    std::vector<const char*> inputs;   // input files, in the order of the fuzz data
    std::vector<const char*> outputs;  // removed before every run
    std::vector<Word> words;           // the arguments after the program name
    std::size_t picks() const;         // how many pick bytes lead the fuzz data
};

const std::vector<Program>& programs();
// nullptr when there is no such program.
const Program* find_program(std::string_view name);

// One decoded fuzz input: the arguments (after the program name) and the
// contents of the input files, in the order of Program::inputs.
struct Run {
    std::vector<std::string> args;
    std::vector<std::string_view> files;
};
Run decode(const Program& program, const std::uint8_t* data, std::size_t size);

// A fuzz input from pick bytes and file contents (the seed generator's side).
std::string encode(const Program& program, const std::vector<std::uint8_t>& picks,
                   const std::vector<std::string>& files);

}  // namespace fuzzing
