/*
 * Runs programs for their help text and parses it. output_of() captures what a program prints;
 * read_command_help() sorts such text into usage, summary, sections of entries and notes, while
 * read_program_help() keeps the lines after the usage as they stand. Both readers go through
 * lines_of(), which cuts trailing blanks, so a line of blanks counts as empty and closes a
 * section. Apart from the usage prefix, a line's place, indentation, closing colon and gaps decide
 * what it is.
 */
#include "manual/help_text.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace manual {

namespace {

constexpr char kUsage[] = "Usage: ";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // On a line of blanks the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(" \r") + 1);
        lines.push_back(line);
    }
    return lines;
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::size_t indent_of(const std::string& line) { return line.find_first_not_of(' '); }

// The column where the descriptions of a section's entries start: after
// the first gap of two blanks in its first entry line.
std::size_t description_column(const std::string& line) {
    // Searching from the first non-blank keeps the indentation from counting as the gap. With two
    // blanks, -o,--output FILE and eight more blanks, the gap is at 18 and the column is 26.
    const auto gap = line.find("  ", line.find_first_not_of(' '));
    return gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
}

// "  -o,--output FILE|DIR        the folder ...": the names and their value
// stand before the description column (a head too long for it has its
// description on the lines below).
HelpEntry entry_of(const std::string& line, std::size_t column) {
    HelpEntry entry;
    std::string head = line;
    // A head that fills the column up to one blank is told from a value
    // with blanks ("MILS in [0 - 1000]") by the description's first letter.
    if (column != std::string::npos && line.size() > column && line[column - 1] == ' ' &&
        (line[column - 2] == ' ' || std::isalpha(static_cast<unsigned char>(line[column])))) {
        head = line.substr(0, column);
        entry.description = trimmed(line.substr(column));
    }
    // A line that misses the section's column is cut at its own first gap; without one it is all
    // head, and deeper lines may bring the description.
    const auto gap = line.find("  ", line.find_first_not_of(' '));
    if (entry.description.empty() && gap != std::string::npos) {  // a list of its own column
        head = line.substr(0, gap);
        entry.description = trimmed(line.substr(gap));
    }
    head = trimmed(head);
    const auto blank = head.find(' ');
    // -o,--output FILE|DIR gives the names -o and --output and the value FILE|DIR.
    std::istringstream names(head.substr(0, blank));
    for (std::string name; std::getline(names, name, ',');) entry.names.push_back(name);
    if (blank != std::string::npos) entry.value = trimmed(head.substr(blank));
    return entry;
}

void add_to_description(HelpEntry& entry, const std::string& text) {
    entry.description += (entry.description.empty() ? "" : " ") + trimmed(text);
}

}  // namespace

std::string HelpEntry::value_word() const {
    const std::string word = value.substr(0, value.find(' '));
    if (word == "REQUIRED" || word == "..." || word.back() == ':') return "";
    return word;
}

const HelpSection* CommandHelp::section(const std::string& title) const {
    for (const HelpSection& s : sections)
        if (s.title == title) return &s;
    return nullptr;
}

CommandHelp read_command_help(const std::string& text) {
    CommandHelp help;
    // Points into help.sections, whose elements may move when it grows, so it is set again right
    // after each push_back.
    HelpSection* open = nullptr;  // the section whose entries follow
    std::size_t entry_indent = 0;
    std::size_t column = std::string::npos;
    for (const std::string& line : lines_of(text)) {
        if (line.empty()) {
            open = nullptr;
        } else if (line.rfind(kUsage, 0) == 0) {
            help.usage = line.substr(sizeof kUsage - 1);
        } else if (help.usage.empty()) {
            help.summary += (help.summary.empty() ? "" : " ") + trimmed(line);
        } else if (indent_of(line) == 0 && line.back() == ':') {
            help.sections.push_back({line.substr(0, line.size() - 1), {}});
            open = &help.sections.back();
        } else if (open && (open->entries.empty() || indent_of(line) <= entry_indent)) {
            // The first entry fixes the column for its section. A later line is a new entry when
            // indented no deeper than the entry before it; a deeper one continues that entry's
            // description.
            if (open->entries.empty()) column = description_column(line);
            entry_indent = indent_of(line);
            open->entries.push_back(entry_of(line, column));
        } else if (open) {
            add_to_description(open->entries.back(), line);
        } else {
            help.notes.push_back(trimmed(line));
        }
    }
    return help;
}

ProgramHelp read_program_help(const std::string& text) {
    ProgramHelp help;
    for (const std::string& line : lines_of(text)) {
        if (help.usage.empty() && line.rfind(kUsage, 0) == 0)
            help.usage = line.substr(sizeof kUsage - 1);
        else if (!help.usage.empty())
            help.lines.push_back(line);
    }
    while (!help.lines.empty() && help.lines.back().empty()) help.lines.pop_back();
    return help;
}

std::string output_of(const std::string& program, const std::string& arguments) {
    // The arguments are left for the shell to split. Errors join the text, and the empty input
    // keeps a program that reads from waiting.
    const std::string command = "'" + program + "' " + arguments + " 2>&1 </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string text;
    char block[4096];
    for (std::size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;) text.append(block, n);
    // A program that cannot be started is noticed here and not at popen, since the shell itself
    // starts and then exits with 127.
    if (pclose(pipe) != 0) throw std::runtime_error(command + " failed");
    return text;
}

}  // namespace manual
