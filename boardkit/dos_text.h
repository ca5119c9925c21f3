// DOS text files: aperture lists, Gerber plots, NC drill files, netlists.
//
// Reading drops every CR and ends at the first Ctrl-Z; writing turns each
// line break into CR LF. Lines are read whole, whatever their length.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "boardkit/file_stream.h"

namespace boardkit {

constexpr int kCtrlZ = 0x1A;

class DosTextReader : public ByteReader {
public:
    static std::unique_ptr<DosTextReader> open(const char* path);
    explicit DosTextReader(int fd) : ByteReader(fd) {}

    // Next character with CRs dropped, or -1 at the end (Ctrl-Z or end of file).
    int get_char() {
        if (ended_) return -1;
        for (;;) {
            int c = get();
            if (c == '\r') continue;
            if (c == kCtrlZ || c < 0) {
                ended_ = true;
                return -1;
            }
            return c;
        }
    }
    // Reads the next line without its line break into `line`. False when the
    // input had nothing more; a last line without a line break is a line.
    bool read_line(std::string& line);

private:
    bool ended_ = false;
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
