/*
 * Builds each manual page as one string of roff, in the order man pages have: title line, NAME,
 * SYNOPSIS, DESCRIPTION, the particulars, SEE ALSO. The facts come from two places: help text
 * already split into parts, and the Markdown pages and tables of the documentation folder. Small
 * helpers each return one section, and the three page builders join them. Text from outside goes
 * through the roff functions on its way in, while the macros and font changes are written here
 * directly. Nothing is stored between calls, and the caller writes the result to a file.
 */
#include "manual/pages.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "manual/roff.h"

namespace manual {

namespace {

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A help sentence as the NAME line's part after the dash: its first letter
// small, without its full stop.
std::string whatis(std::string summary) {
    if (!summary.empty() && summary.back() == '.') summary.pop_back();
    // A small second letter marks an ordinary word: "Checks a board." becomes "checks a board",
    // while "NC drill files." keeps its capitals. A one-letter word such as "A" is followed by a
    // blank and stays as it is.
    if (summary.size() > 1 && std::islower(static_cast<unsigned char>(summary[1])))
        summary[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(summary[0])));
    return summary;
}

// The empty third argument is the date, so the line depends on the title and version alone.
std::string heading(const std::string& title, const std::string& version) {
    return ".TH " + upper(title) + " 1 \"\" \"" + roff_text(version) + "\" \"Boardkit manual\"\n";
}

std::string name_section(const std::string& names, const std::string& what) {
    // The "\-" between names and description is what whatis and apropos look for when they index
    // the page.
    return ".SH NAME\n" + roff_text(names) + " \\- " + roff_text(what) + "\n";
}

// A command line: the command's own words (`bold` of them) in bold, the
// words they stand for in italics.
std::string synopsis(const std::string& usage, int bold = 1) {
    std::string out = ".SH SYNOPSIS\n";
    auto blank = usage.find(' ');
    // Moves on to the blank after the last bold word. With `bold` 2, "boardkit fab BOARD" is split
    // after "fab"; a usage with fewer words ends up all bold.
    for (int i = 1; i < bold && blank != std::string::npos; ++i) blank = usage.find(' ', blank + 1);
    out += ".B " + roff_text(usage.substr(0, blank)) + "\n";
    if (blank != std::string::npos) out += roff_line("\\fI" + roff_text(usage.substr(blank + 1)) + "\\fR");
    return out;
}

// A name of an option with its dashes as roff's minus signs.
std::string option_name(const std::string& name) {
    std::string out;
    // A bare "-" may be set as a hyphen, which would spoil an option copied from the page.
    for (char c : name) out += c == '-' ? std::string("\\-") : roff_text(std::string(1, c));
    return "\\fB" + out + "\\fR";
}

std::string entries(const HelpSection& section) {
    std::string out;
    for (const HelpEntry& e : section.entries) {
        std::string tag;
        for (const std::string& n : e.names) tag += (tag.empty() ? "" : ", ") + option_name(n);
        if (!e.value.empty()) tag += " \\fI" + roff_text(e.value) + "\\fR";
        // .TP takes exactly the next line as its tag and what follows as the text, so the tag has
        // to stay on one line.
        out += ".TP\n" + roff_line(tag) + roff_line(roff_text(e.description));
    }
    return out;
}

// The help's sections, each under its title ("Subcommands" as COMMANDS; a
// remark in brackets after a title below it), then its notes.
std::string sections(const CommandHelp& help) {
    std::string out;
    for (const HelpSection& s : help.sections) {
        // For "Inputs (one of)" the title becomes "Inputs" and the paragraph below it "(one of)":
        // adding 2 skips the blank and the bracket, and the bracket is put back. Without a remark,
        // npos makes substr take the whole title.
        const auto remark = s.title.find(" (");
        const std::string title = s.title == "Subcommands" ? "Commands" : s.title.substr(0, remark);
        out += ".SH " + roff_text(upper(title)) + "\n";
        if (remark != std::string::npos) out += ".PP\n" + roff_line(roff_text("(" + s.title.substr(remark + 2)));
        out += entries(s);
    }
    if (!help.notes.empty()) out += ".SH NOTES\n";
    for (const std::string& note : help.notes) out += ".PP\n" + roff_line(roff_text(note));
    return out;
}

std::string see_also(const Sources& from, const std::vector<std::string>& pages, const std::string& manual) {
    std::string out = ".SH SEE ALSO\n";
    std::string list;
    for (const std::string& p : pages) list += (list.empty() ? "" : ", ") + ("\\fB" + roff_text(p) + "\\fR(1)");
    out += roff_line(list);
    return out + ".PP\n" + roff_line("The whole manual, with its walkthroughs and pictures: \\fB" + roff_text(manual) +
                                    "\\fR in the documentation folder, " + roff_text(from.doc_dir) +
                                    " under the installation's prefix (/usr/share/doc/boardkit from the Debian package).");
}

}  // namespace

// Splits each page's name at its dashes and compares whole parts, so svg-html.md answers for "svg"
// and "html" but not for "sv". The first match wins and directory order is not fixed, so a
// subcommand should be part of one page's name only.
std::string topic_page(const std::string& docs_dir, const std::string& subcommand) {
    for (const auto& e : std::filesystem::directory_iterator(docs_dir)) {
        if (e.path().extension() != ".md") continue;
        std::istringstream parts(e.path().stem().string());
        for (std::string part; std::getline(parts, part, '-');)
            if (part == subcommand) return e.path().string();
    }
    return "";
}

// The description is all of boardkit.md below its title; manual_section throws when that page
// cannot be read, so no command page comes out without it.
std::string command_page(const Sources& from, const CommandHelp& help, const std::vector<std::string>& subcommands) {
    std::string page = heading("boardkit", from.version) + name_section("boardkit", whatis(help.summary)) +
                       synopsis(help.usage) + ".SH DESCRIPTION\n" +
                       roff_blocks(manual_section(from.docs_dir + "/boardkit.md", ""));
    page += sections(help);
    std::vector<std::string> pages;
    for (const std::string& s : subcommands) pages.push_back("boardkit-" + s);
    return page + see_also(from, pages, "boardkit.md");
}

std::string subcommand_page(const Sources& from, const std::string& name, const CommandHelp& help) {
    // The command and the subcommand are both typed as they stand, hence two bold words in the
    // synopsis.
    std::string page = heading("boardkit-" + name, from.version) + name_section("boardkit-" + name, whatis(help.summary)) +
                       synopsis(help.usage, 2);
    const std::string topic = topic_page(from.docs_dir, name);
    // A subcommand the manual has no page on yet is described by its help.
    page += ".SH DESCRIPTION\n" +
            (topic.empty() ? ".PP\n" + roff_line(roff_text(help.summary)) : roff_blocks(manual_section(topic, "")));
    page += sections(help);
    // SEE ALSO names the topic's own page by file name alone, without the build's folder, or
    // boardkit.md when there is none.
    const std::string manual = topic.empty() ? "boardkit.md" : std::filesystem::path(topic).filename().string();
    return page + see_also(from, {"boardkit"}, manual);
}

}  // namespace manual

namespace manual {

namespace {

// The cells of the Markdown table row whose first cell is `key`.
std::vector<std::string> table_row(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    // The key must fill the first cell, with one blank on either side: "1" finds "| 1 |" but not
    // "| 10 |". A file that cannot be opened gives no cells, just like a key that is not there.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("| " + key + " |", 0) == 0) return table_cells(line);
    return {};
}

std::string exit_status(const std::string& failures) {
    std::string out = ".SH EXIT STATUS\n";
    for (const std::string status : {"0", "1"}) {
        const std::vector<std::string> row = table_row(failures, status);
        // A status without a row, or without a second cell, is left out of the list.
        if (row.size() >= 2) out += ".TP\n.B " + status + "\n" + roff_line(roff_inline(row[1]));
    }
    return out;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

// Runs the program twice, for its help and for its version, and takes its one-line description
// from the third cell of its row in programs.md. A program without a row still gets a page, with
// that description empty.
std::string program_page(const Sources& from, const std::string& program) {
    const std::string path = from.bin_dir + "/" + program;
    const ProgramHelp help = read_program_help(output_of(path, "--help"));
    const std::vector<std::string> row = table_row(from.docs_dir + "/programs.md", program);
    const std::string what = row.size() >= 3 ? row[2] : "";
    std::string plain_what;  // the NAME line takes no fonts
    // name_section escapes its text but reads no Markdown, so backquotes would be printed; the
    // DESCRIPTION below uses `what` with them, where they turn into bold.
    for (char c : what)
        if (c != '`') plain_what += c;
    std::string page = heading(program, from.version) + name_section(program + ", " + lower(program), plain_what) +
                       synopsis(help.usage) + ".SH DESCRIPTION\n" +
                       roff_line("\\fB" + program + "\\fR (" + roff_text(first_line(output_of(path, "--version"))) +
                                 ") " + roff_inline(what) + ".") +
                       ".PP\nIts arguments, as it shows them:\n.PP\n.RS 4\n.nf\n";
    // Between .nf and .fi lines are not filled, which keeps the columns of the help; roff_line
    // still has to guard a line that begins with a dot.
    for (const std::string& line : help.lines) page += roff_line(roff_text(line));
    page += ".fi\n.RE\n";
    // The usage line decides: a program that names <OutFile>, as BELOTIM does, gets the section on
    // questions.
    if (help.usage.find("<OutFile>") != std::string::npos)
        page += ".SH QUESTIONS\n" + roff_blocks(manual_section(from.docs_dir + "/programs.md", "Answering the questions"));
    page += exit_status(from.docs_dir + "/failures.md");
    return page + see_also(from, {"boardkit"}, "programs.md");
}

}  // namespace manual
