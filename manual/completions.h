// The shell completions of the boardkit command (bash, zsh, fish), from its
// own help: its subcommands, their options, and for each option and board
// the kind of file it takes.
#pragma once

#include <string>
#include <vector>

#include "manual/help_text.h"

namespace manual {

struct Subcommand {
    std::string name;
    std::string description;
    CommandHelp help;
};

std::string bash_completion(const CommandHelp& command, const std::vector<Subcommand>& subcommands);
std::string zsh_completion(const CommandHelp& command, const std::vector<Subcommand>& subcommands);
std::string fish_completion(const CommandHelp& command, const std::vector<Subcommand>& subcommands);

}  // namespace manual
