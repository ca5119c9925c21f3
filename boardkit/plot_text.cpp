#include "boardkit/plot_text.h"

namespace boardkit {

LineRead read_line_within(DosTextReader& in, std::string& line, std::size_t limit) {
    line.clear();
    int c = in.get_char();
    if (c < 0) return LineRead::end;
    for (; c >= 0 && c != '\n'; c = in.get_char()) {
        if (line.size() == limit) return LineRead::too_long;
        line.push_back(static_cast<char>(c));
    }
    return LineRead::line;
}

}  // namespace boardkit
