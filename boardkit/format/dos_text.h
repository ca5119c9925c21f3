// DOS text files: aperture lists, Gerber plots, NC drill files, netlists.
//
// Reading drops every CR and ends at the first Ctrl-Z; writing turns each
// line break into CR LF. Lines are read whole, whatever their length.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "boardkit/format/file_stream.h"

namespace boardkit {

constexpr int kCtrlZ = 0x1A;

// The longest line (or, in a plot, block: the text between two "*") that a
// reader takes; far beyond any real list, plot, drill file or netlist, and
// a bound on the memory of every text reader.
constexpr long kMaxLine = 1L << 20;
constexpr int kLineTooLongResult = 10;
inline constexpr char kLineTooLong[] = "\nERROR: Line %ld is longer than %ld characters.\n";

// A text file is read only through get_char and read_line, so that no read
// can pass by the CR, Ctrl-Z and line-length rules.
class DosTextReader : public File {
public:
    static std::unique_ptr<DosTextReader> open(const char* path);
    explicit DosTextReader(int fd) : bytes_(fd) {}
    bool close() override { return bytes_.close(); }
    bool lost_data() const override { return bytes_.lost_data(); }

    // Next character with CRs dropped, or -1 at the end (Ctrl-Z, end of
    // file, or a line longer than kMaxLine).
    int get_char() {
        if (ended_) return -1;
        for (;;) {
            int c = bytes_.get();
            if (c == '\r') continue;
            if (c == kCtrlZ || c < 0) {
                ended_ = true;
                return -1;
            }
            if (c == '\n') {
                ++line_breaks_;
                stretch_ = 0;
            } else if (c == '*') {
                stretch_ = 0;
            } else if (++stretch_ > kMaxLine) {
                ended_ = too_long_ = true;
                return -1;
            }
            return c;
        }
    }
    // The input ended at a line longer than kMaxLine.
    bool too_long() const { return too_long_; }
    // The number of the line being read, from 1.
    long line_number() const { return line_breaks_ + 1; }
    // Reads the next line without its line break into `line`. False when the
    // input had nothing more or the line is longer than kMaxLine; a last
    // line without a line break is a line.
    bool read_line(std::string& line);

private:
    ByteReader bytes_;
    bool ended_ = false;
    bool too_long_ = false;
    long line_breaks_ = 0;
    long stretch_ = 0;  // characters since the last line break or "*"
};

class DosTextWriter : public ByteWriter {
public:
    static std::unique_ptr<DosTextWriter> create(const char* path);
    explicit DosTextWriter(int fd) : ByteWriter(fd) {}
    DosTextWriter(int fd, OutputTarget target) : ByteWriter(fd, std::move(target)) {}

    void put_char(char c) {
        if (c == '\n') put('\r');
        put(static_cast<std::uint8_t>(c));
    }
    void text(std::string_view s) {
        for (char c : s) put_char(c);
    }
};

}  // namespace boardkit
