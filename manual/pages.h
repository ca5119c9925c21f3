// The manual pages: boardkit(1), a page a subcommand (boardkit-fab(1), as
// git has them) and a page a program (orva(1)), from the help the built
// programs print and the lead of their page of the manual.
#pragma once

#include <string>
#include <vector>

#include "manual/help_text.h"

namespace manual {

// Where the pages find what they say.
struct Sources {
    std::string bin_dir;   // the built programs
    std::string docs_dir;  // the manual's Markdown pages
    std::string doc_dir;   // where the manual is installed under the prefix, named in SEE ALSO
    std::string version;   // "boardkit 1.0"
};

// The page of the boardkit command, and one of a subcommand.
std::string command_page(const Sources& from, const CommandHelp& help, const std::vector<std::string>& subcommands);
std::string subcommand_page(const Sources& from, const std::string& name, const CommandHelp& help);

// The page of one of the programs (its name in capitals).
std::string program_page(const Sources& from, const std::string& program);

// The manual page on a subcommand's topic: docs/<name>.md, or the page whose
// name joins it with others by "-" (svg-html.md for svg); empty for none.
std::string topic_page(const std::string& docs_dir, const std::string& subcommand);

}  // namespace manual
