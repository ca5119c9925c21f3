// The help a built program prints, read back into its parts, so that the
// manual pages and the shell completions say what --help says.
#pragma once

#include <string>
#include <vector>

namespace manual {

// One line of a help section: an option, a positional or a subcommand.
struct HelpEntry {
    std::vector<std::string> names;  // "-o", "--output"; or "BOARD", "fab"
    std::string value;               // what follows the names: "FILE|DIR", "N=SIZE ... Needs: --drill"
    std::string description;

    // The word the option takes ("FILE|DIR"), empty for a flag.
    std::string value_word() const;
};

struct HelpSection {
    std::string title;  // "Options", "Positionals", "Subcommands", ...
    std::vector<HelpEntry> entries;
};

// The boardkit command's help, or one subcommand's.
struct CommandHelp {
    std::string summary;  // the line above "Usage:"
    std::string usage;    // after "Usage: "
    std::vector<HelpSection> sections;
    std::vector<std::string> notes;  // lines outside every section

    const HelpSection* section(const std::string& title) const;
};

CommandHelp read_command_help(const std::string& text);

// A program's help: its usage line and the argument lines below it, as
// the program prints them.
struct ProgramHelp {
    std::string usage;               // after "Usage: "
    std::vector<std::string> lines;  // the rest
};

ProgramHelp read_program_help(const std::string& text);

// What a program prints for `arguments` (standard output and error), or
// an exception naming the command when it cannot be run.
std::string output_of(const std::string& program, const std::string& arguments);

}  // namespace manual
