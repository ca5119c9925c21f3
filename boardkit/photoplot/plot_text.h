// Lines of the photoplot text files (aperture lists, NC drill files) read
// with a bound: whatever a file holds, a reader keeps at most one line of
// kMaxPlotLine bytes in memory, and a longer line is an error at its number.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "boardkit/format/dos_text.h"

namespace boardkit {

inline constexpr std::size_t kMaxPlotLine = kMaxLine;  // 1 MiB

enum class LineRead { line, end, too_long };

// The next chunk of a photoplot text file: up to `size` bytes of `fd` read
// into `buffer`, cut at the first Ctrl-Z, which ends the file. Answers the
// chunk's length, 0 at the end; `ended` is set at the end of the file and at
// a Ctrl-Z, `failed` when a read failed.
std::size_t read_plot_chunk(int fd, char* buffer, std::size_t size, bool& ended, bool& failed);

// The next line without its line break, as DosTextReader::read_line reads
// it; a line longer than kMaxPlotLine ends the file as too long.
LineRead read_line_within(DosTextReader& in, std::string& line);

// The lines of a photoplot text file as views into a large chunk read at a
// time: CRs dropped, Ctrl-Z ends the file, a last line without a line break
// is a line. A line that does not stand whole in one chunk is gathered in a
// buffer of its own, up to kMaxPlotLine bytes; a longer line ends the file
// as too long. A drill file of 100,000 holes is read in the time it takes
// to copy it.
class PlotLineReader {
public:
    // nullptr when the path cannot be opened for reading (or is a folder).
    static std::unique_ptr<PlotLineReader> open(const char* path);
    explicit PlotLineReader(int fd);
    ~PlotLineReader();
    PlotLineReader(const PlotLineReader&) = delete;
    PlotLineReader& operator=(const PlotLineReader&) = delete;

    // The next line without its line break; the view holds until the next call.
    LineRead next(std::string_view& line);
    // A read failed: the file ended early.
    bool lost_data() const { return read_failed_; }
    // The bytes of the chunk in memory that no line has been given from
    // yet, from a line's start (a Ctrl-Z is never among them): a caller may
    // read a line that stands whole in them in place and take() it, so the
    // common lines of a file cost one look at their bytes.
    std::string_view unread() const { return {buffer_.get() + at_, end_ - at_}; }
    void take(std::size_t n) { at_ += n; }

private:
    static constexpr std::size_t kChunk = 1 << 16;
    bool refill();
    // `piece` without its CRs at the end of the gathered line; false when
    // the line grows beyond kMaxPlotLine.
    bool gather(const char* piece, std::size_t n);

    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t at_ = 0, end_ = 0;
    std::string gathered_;  // a line across chunks, or one with a CR inside
    bool ended_ = false, read_failed_ = false;
};

inline constexpr char kPlotLineTooLong[] = "the line is longer than 1 MiB";

}  // namespace boardkit
