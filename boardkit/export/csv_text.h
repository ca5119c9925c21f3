// Fields of the comma-separated files an assembly house reads (the parts
// list, the placement file): a text always in double quotes, a quote in it
// doubled, so a board's name with a comma, a quote or a line break stays in
// its field (RFC 4180); numbers bare. Lines end in a line feed, as KiCad's
// own CSV files end them.
#pragma once

#include <string_view>

#include "boardkit/export/text_blocks.h"

namespace boardkit {

inline void csv_text(TextBlocks& out, std::string_view text) {
    out.put('"');
    for (std::size_t from = 0;;) {
        const std::size_t quote = text.find('"', from);
        out.text(text.substr(from, quote == std::string_view::npos ? std::string_view::npos : quote + 1 - from));
        if (quote == std::string_view::npos) break;
        out.put('"');
        from = quote + 1;
    }
    out.put('"');
}

}  // namespace boardkit
