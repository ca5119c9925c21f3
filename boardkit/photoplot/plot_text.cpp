/*
 * Hands out the lines of a text file read in chunks. next() looks for a line feed in the current
 * chunk and asks refill() for another when it is used up. A line whole in its chunk is usually
 * returned as a view into the chunk buffer, others are collected in a string by gather(). Later
 * calls overwrite both, so a view must be used before the next call.
 */
#include "boardkit/photoplot/plot_text.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "boardkit/format/file_stream.h"

namespace boardkit {

LineRead read_line_within(DosTextReader& in, std::string& line) {
    const bool got = in.read_line(line);
    // Too long is asked first, so it wins whatever read_line answered.
    if (in.too_long()) return LineRead::too_long;
    return got ? LineRead::line : LineRead::end;
}

std::unique_ptr<PlotLineReader> PlotLineReader::open(const char* path) {
    const int fd = open_input(path);
    if (fd < 0) return nullptr;
    return std::make_unique<PlotLineReader>(fd);
}

PlotLineReader::PlotLineReader(int fd) : fd_(fd), buffer_(new char[kChunk]) {}

PlotLineReader::~PlotLineReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t read_plot_chunk(int fd, char* buffer, std::size_t size, bool& ended, bool& failed) {
    // Once ended, the descriptor is not read again, so text after a Ctrl-Z stays out on later
    // calls too.
    if (ended) return 0;
    const long n = read_some(fd, buffer, size);
    if (n <= 0) {
        ended = true;
        failed = n < 0;
        return 0;
    }
    // A Ctrl-Z ends the file: nothing after it is read.
    if (const void* z = std::memchr(buffer, kCtrlZ, static_cast<std::size_t>(n))) {
        ended = true;
        return static_cast<std::size_t>(static_cast<const char*>(z) - buffer);
    }
    return static_cast<std::size_t>(n);
}

bool PlotLineReader::refill() {
    at_ = 0;
    end_ = read_plot_chunk(fd_, buffer_.get(), kChunk, ended_, read_failed_);
    return end_ != 0;
}

bool PlotLineReader::gather(const char* piece, std::size_t n) {
    for (const char* end = piece + n; piece != end;) {
        const char* cr = static_cast<const char*>(std::memchr(piece, '\r', static_cast<std::size_t>(end - piece)));
        const char* stop = cr ? cr : end;
        gathered_.append(piece, static_cast<std::size_t>(stop - piece));
        piece = cr ? cr + 1 : end;
    }
    // Checked after the append, so the text can pass the limit by up to one chunk before it is
    // refused; dropped CRs do not count.
    return gathered_.size() <= kMaxPlotLine;
}

LineRead PlotLineReader::next(std::string_view& line) {
    gathered_.clear();
    bool any = false;  // a character of the line came, before its line break
    for (;;) {
        if (at_ == end_ && !refill()) {
            line = gathered_;
            // An unfinished last line counts as a line unless nothing but CRs came.
            return !gathered_.empty() ? LineRead::line : LineRead::end;
        }
        const char* start = buffer_.get() + at_;
        const std::size_t left = end_ - at_;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', left));
        if (!lf) {
            if (!gather(start, left)) {
                // With the chunk dropped and the file marked as ended, the next call answers end.
                ended_ = true;
                at_ = end_;
                return LineRead::too_long;
            }
            any = true;
            at_ = end_;
            continue;
        }
        std::size_t n = static_cast<std::size_t>(lf - start);
        at_ += n + 1;
        if (!any) {
            // The whole line stands in the chunk: a view of it, its CR LF
            // ending left out, unless a CR stands inside it.
            if (n > 0 && start[n - 1] == '\r') --n;
            // No length check is needed for a view: a chunk is 64 KiB, the limit 1 MiB.
            if (!std::memchr(start, '\r', n)) {
                line = std::string_view(start, n);
                return LineRead::line;
            }
        }
        if (!gather(start, n)) {
            ended_ = true;
            at_ = end_;
            return LineRead::too_long;
        }
        line = gathered_;
        return LineRead::line;
    }
}

}  // namespace boardkit
