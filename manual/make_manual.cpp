// Writes the manual pages and the shell completions of the built programs
// into a folder: man1/*.1, and boardkit.bash, _boardkit, boardkit.fish.
//
//   make_manual BIN_DIR DOCS_DIR DOC_INSTALL_DIR VERSION OUT_DIR
#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <iostream>
#include <vector>

#include "manual/completions.h"
#include "manual/help_text.h"
#include "manual/pages.h"

namespace {

// Writes in binary so that line ends stay "\n" on each platform. The flush comes before the check
// because the destructor would drop a failed write silently; a file that could not be opened fails
// the same check.
void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// The programs of BIN_DIR: every file named in capitals.
std::vector<std::string> programs(const std::string& bin_dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(bin_dir)) {
        const std::string name = e.path().filename().string();
        // The whole name must be capitals: "BELOTIM" is taken, while "boardkit" and any name with
        // a dot or a digit are passed over.
        if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) names.push_back(name);
    }
    // A directory is listed in no set order; sorting makes each run go through the programs alike.
    std::sort(names.begin(), names.end());
    return names;
}

void write_manual(const manual::Sources& from, const std::filesystem::path& out) {
    // Clears the old pages first, so that a program or subcommand that is gone leaves no page
    // behind.
    std::filesystem::remove_all(out / "man1");
    std::filesystem::create_directories(out / "man1");
    for (const std::string& p : programs(from.bin_dir)) {
        std::string name = p;
        // Plain arithmetic is enough here, since programs() lets through only A to Z.
        for (char& c : name) c = static_cast<char>(c - 'A' + 'a');
        write_file(out / "man1" / (name + ".1"), manual::program_page(from, p));
    }
    const std::string boardkit = from.bin_dir + "/boardkit";
    // Without the boardkit command only the program pages are written, and no completions.
    if (!std::filesystem::exists(boardkit)) return;
    const manual::CommandHelp help = manual::read_command_help(manual::output_of(boardkit, "--help"));
    // Points into `help`, which must stay alive and unchanged while the entries are read.
    const manual::HelpSection* listed = help.section("Subcommands");
    if (!listed) throw std::runtime_error("boardkit --help lists no \"Subcommands:\"");
    std::vector<manual::Subcommand> subcommands;
    std::vector<std::string> names;
    for (const manual::HelpEntry& e : listed->entries) {
        const std::string& name = e.names.front();
        names.push_back(name);
        subcommands.push_back({name, e.description, manual::read_command_help(manual::output_of(boardkit, name + " --help"))});
        write_file(out / "man1" / ("boardkit-" + name + ".1"), manual::subcommand_page(from, name, subcommands.back().help));
    }
    // Waits for the loop, because the page refers to every subcommand's page and needs the full
    // list of names.
    write_file(out / "man1" / "boardkit.1", manual::command_page(from, help, names));
    write_file(out / "boardkit.bash", manual::bash_completion(help, subcommands));
    write_file(out / "_boardkit", manual::zsh_completion(help, subcommands));
    write_file(out / "boardkit.fish", manual::fish_completion(help, subcommands));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: make_manual BIN_DIR DOCS_DIR DOC_INSTALL_DIR VERSION OUT_DIR\n";
        return 2;
    }
    try {
        // The braces fill Sources by position, so the arguments must keep the order of its fields.
        write_manual({argv[1], argv[2], argv[3], argv[4]}, argv[5]);
    } catch (const std::exception& e) {
        std::cerr << "make_manual: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
