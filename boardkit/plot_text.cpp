/*
 * Turns one bounded read into a LineRead, testing too_long before the read's own result.
 */
#include "boardkit/plot_text.h"

namespace boardkit {

LineRead read_line_within(DosTextReader& in, std::string& line) {
    const bool got = in.read_line(line);
    if (in.too_long()) return LineRead::too_long;
    return got ? LineRead::line : LineRead::end;
}

}  // namespace boardkit
