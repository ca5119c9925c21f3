// Text for manual pages: plain text and the manual's Markdown (paragraphs,
// lists, code, emphasis, links) in roff, the man macros' input.
#pragma once

#include <string>
#include <vector>

namespace manual {

// Text in roff: backslashes escaped, other characters than ASCII as
// groff's \[uXXXX].
std::string roff_text(const std::string& text);

// One line of Markdown text in roff: `code` and **strong** bold, *emphasis*
// italic, a link as its text.
std::string roff_inline(const std::string& markdown);

// Markdown blocks in roff: headings, paragraphs, "- " lists, fenced and
// indented code (the walkthroughs among them), tables as tagged paragraphs;
// pictures are left out.
std::string roff_blocks(const std::vector<std::string>& markdown);

// The cells of a Markdown table row: "| a | b |".
std::vector<std::string> table_cells(const std::string& row);

// A line of filled text, safe from being read as a request.
std::string roff_line(const std::string& roff);

// The lines of a page of the manual: all below its title when `heading` is
// empty, else the section under that heading, up to the next heading.
std::vector<std::string> manual_section(const std::string& path, const std::string& heading);

}  // namespace manual
