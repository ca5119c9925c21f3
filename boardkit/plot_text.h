// Lines of the photoplot text files (aperture lists, NC drill files) read
// with a bound: whatever a file holds, a reader keeps at most one line of
// kMaxPlotLine bytes in memory, and a longer line is an error at its number.
#pragma once

#include <cstddef>
#include <string>

#include "boardkit/dos_text.h"

namespace boardkit {

inline constexpr std::size_t kMaxPlotLine = kMaxLine;  // 1 MiB

// Something a reader has to say about one line of its file; line 0 is the
// file as a whole.
struct PlotMessage {
    long line = 0;
    std::string text;
};

enum class LineRead { line, end, too_long };

// The next line without its line break, as DosTextReader::read_line reads
// it; a line longer than kMaxPlotLine ends the file as too long.
LineRead read_line_within(DosTextReader& in, std::string& line);

inline constexpr char kPlotLineTooLong[] = "the line is longer than 1 MiB";

}  // namespace boardkit
