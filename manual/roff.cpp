/*
 * Turns plain text and a small part of Markdown into roff, in layers. The lowest escapes
 * characters, the next turns marks within a line into font changes, and the top one walks over
 * lines and chooses the macro for each block. The block helpers share the walker's line index and
 * leave it on the last line they used, because its loop then steps on by one. Converted text goes
 * through roff_line when it starts a line of its own, so that a leading dot is not taken for a
 * macro. Lines to convert are read from a page by manual_section.
 */
#include "manual/roff.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace manual {

namespace {

bool starts_with(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// The code point of the UTF-8 sequence at `at`, which is moved past it.
unsigned code_point(const std::string& s, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(s[at++]);
    // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For C3 A9,
    // one follows: C3 & 1F is 3, then 3 << 6 | 29 gives E9. The loop also stops at the end of the
    // text, so a cut sequence reads nothing beyond it.
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    unsigned point = lead & (0x3F >> more);
    for (int i = 0; i < more && at < s.size(); ++i) point = point << 6 | (static_cast<unsigned char>(s[at++]) & 0x3F);
    return point;
}

// The text between `open` at `at` and the next `close`, or npos.
std::size_t closing(const std::string& s, std::size_t at, const std::string& close) {
    return s.find(close, at);
}

}  // namespace

std::vector<std::string> table_cells(const std::string& row) {
    std::vector<std::string> cells;
    // In "| a | b |" the first " |" is at 3, so the cell is the one character at 2; `at` moves to
    // 5, just past that bar, and the next cell is "b". Anything after the last bar is dropped.
    for (std::size_t at = 1; at < row.size();) {
        const auto bar = row.find(" |", at);
        if (bar == std::string::npos) break;
        cells.push_back(row.substr(at + 1, bar - at - 1));
        at = bar + 2;
    }
    return cells;
}

std::string roff_text(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (static_cast<unsigned char>(c) < 0x80) {
            // A bare backslash would start a roff escape; "\e" prints one.
            out += c == '\\' ? std::string("\\e") : std::string(1, c);
            ++at;
            continue;
        }
        char name[16];
        // code_point moves `at` past the whole sequence, so this branch has no step of its own. At
        // most six hex digits come out, which fits `name`.
        std::snprintf(name, sizeof name, "\\[u%04X]", code_point(text, at));
        out += name;
    }
    return out;
}

std::string roff_inline(const std::string& md) {
    std::string out;
    bool strong = false, emphasis = false;
    for (std::size_t at = 0; at < md.size();) {
        std::size_t end;
        if (md[at] == '`' && (end = closing(md, at + 1, "`")) != std::string::npos) {
            // Code is taken literally, marks and all. Afterwards the font goes back to the one
            // around it: nothing to change inside strong text, italic inside emphasis, else roman.
            out += "\\fB" + roff_text(md.substr(at + 1, end - at - 1)) + (strong ? "" : emphasis ? "\\fI" : "\\fR");
            at = end + 1;
        } else if (starts_with(md.substr(at, 2), "**")) {
            // Tested before the single star, or "**" would open an emphasis.
            strong = !strong;
            out += strong ? "\\fB" : emphasis ? "\\fI" : "\\fR";
            at += 2;
        } else if (md[at] == '*' && (emphasis || (at + 1 < md.size() && md[at + 1] != ' ' &&
                                                  closing(md, at + 1, "*") != std::string::npos))) {
            // A star opens emphasis only if no blank follows and another star comes later, so the
            // one in "2 * 3" is printed. Once emphasis is open, the next single star closes it.
            emphasis = !emphasis;
            out += emphasis ? "\\fI" : strong ? "\\fB" : "\\fR";
            ++at;
        } else if (md[at] == '[' && (end = closing(md, at, "](")) != std::string::npos &&
                   closing(md, end, ")") != std::string::npos) {
            // The link's text is converted by a call of its own, so code inside it still turns
            // bold; the address is skipped.
            out += roff_inline(md.substr(at + 1, end - at - 1));
            at = closing(md, end, ")") + 1;
        } else {
            // Searching from at + 1 takes at least one character, so a mark that opens nothing is
            // printed and the loop always moves on.
            const std::size_t next = md.find_first_of("`*[", at + 1);
            out += roff_text(md.substr(at, (next == std::string::npos ? md.size() : next) - at));
            at = next == std::string::npos ? md.size() : next;
        }
    }
    // Ends a mark left open, so that its font does not run on into the text that follows.
    return out + (strong || emphasis ? "\\fR" : "");
}

std::string roff_line(const std::string& roff) {
    // Roff reads a line beginning with "." or "'" as a request. The "\&" put before it prints
    // nothing but moves the character off the line's start.
    const bool request_like = !roff.empty() && (roff[0] == '.' || roff[0] == '\'');
    return (request_like ? "\\&" : "") + roff + "\n";
}

namespace {

// A table's rows below its heading row as tagged paragraphs: the first cell
// the tag, the others the text.
std::string table(const std::vector<std::string>& md, std::size_t& i) {
    std::string out;
    // Skips two lines, the heading row and the row of dashes below it.
    for (i += 2; i < md.size() && starts_with(md[i], "|"); ++i) {
        const std::vector<std::string> cells = table_cells(md[i]);
        if (cells.empty()) continue;
        std::string text;
        for (std::size_t c = 1; c < cells.size(); ++c)
            if (!cells[c].empty()) text += (text.empty() ? "" : "; ") + cells[c];
        out += ".TP\n" + roff_line(roff_inline(cells[0])) + roff_line(roff_inline(text));
    }
    // Steps back to the table's last row, since the caller's loop adds one.
    --i;
    return out;
}

// A fenced block, or one indented by four blanks, as lines kept as they are.
std::string code(const std::vector<std::string>& md, std::size_t& i) {
    std::string out = ".PP\n.RS 4\n.nf\n";
    const bool fenced = starts_with(md[i], "```");
    // A fence's opening line is skipped, and `i` ends on the closing one, which the caller's loop
    // passes. Indented code has no closing line, so `i` goes back by one instead.
    for (i += fenced; i < md.size() && (fenced ? !starts_with(md[i], "```") : starts_with(md[i], "    ")); ++i)
        out += roff_line(roff_text(fenced ? md[i] : md[i].substr(4)));
    if (!fenced) --i;
    return out + ".fi\n.RE\n";
}

}  // namespace

std::string roff_blocks(const std::vector<std::string>& md) {
    std::string out, paragraph;
    bool in_list = false;
    // Lines are gathered and converted as one text, so that marks may open on one line and close
    // on the next. Each new block must flush first, or its macro would come out before the text
    // above it.
    auto flush = [&] {
        if (!paragraph.empty()) out += roff_line(roff_inline(paragraph));
        paragraph.clear();
    };
    for (std::size_t i = 0; i < md.size(); ++i) {
        const std::string& line = md[i];
        if (line.empty() || starts_with(line, "![") || starts_with(line, "#") || starts_with(line, "|")) {
            flush();
            in_list = false;
            if (starts_with(line, "#")) out += ".SS " + roff_inline(line.substr(line.find(' ') + 1)) + "\n";
            if (starts_with(line, "|")) out += table(md, i);
        } else if (starts_with(line, "```") || (starts_with(line, "    ") && !in_list && paragraph.empty())) {
            flush();
            out += code(md, i);
        } else if (starts_with(line, "- ")) {
            flush();
            out += ".IP \\(bu 2\n";
            paragraph = line.substr(2);
            in_list = true;
        } else {
            // A list item already has its .IP, and a .PP would end its indent.
            if (paragraph.empty() && !in_list) out += ".PP\n";
            paragraph += (paragraph.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
        }
    }
    flush();
    return out;
}

std::vector<std::string> manual_section(const std::string& path, const std::string& heading) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<std::string> all, section;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    auto is_title = [&](const std::string& line) {
        if (heading.empty()) return starts_with(line, "# ");
        // Any level of heading matches: in "### Name" the first "# " is at 2, and the rest is
        // compared whole.
        const auto blank = line.find("# ");
        return starts_with(line, "#") && blank != std::string::npos && line.substr(blank + 2) == heading;
    };
    std::size_t i = 0;
    while (i < all.size() && !is_title(all[i])) ++i;
    // Inside a fence a line beginning with "#" is code, such as a shell comment, and must not end
    // the section.
    bool fence = false;
    // Steps over the title itself. If no title matched, `i` is already at the end and the result
    // is empty.
    for (++i; i < all.size(); ++i) {
        if (starts_with(all[i], "```")) fence = !fence;
        if (!heading.empty() && !fence && starts_with(all[i], "#")) break;
        section.push_back(all[i]);
    }
    while (!section.empty() && section.front().empty()) section.erase(section.begin());
    return section;
}

}  // namespace manual
