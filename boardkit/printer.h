// The one printer for everything a program shows: titles, questions,
// messages and the board report. It formats into its own buffer and writes
// standard output in large blocks; it is flushed before a key is awaited and
// when the run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace boardkit {

class Printer {
public:
    Printer& text(std::string_view s);
    Printer& ch(char c) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = c;
        return *this;
    }
    Printer& blanks(int n) { return blanks_of(' ', n); }
    Printer& blanks_of(char c, int n) {
        while (n-- > 0) ch(c);
        return *this;
    }
    // Decimal, right-aligned in `width` columns filled with `fill` ("%5d", "%03d").
    Printer& dec(long value, int width = 0, char fill = ' ');
    // Upper-case hexadecimal, right-aligned in `width` columns ("%05lX", "%2X").
    Printer& hex(unsigned long value, int width = 0, char fill = '0');
    // A fixed text field of `width` bytes shown up to its first zero byte and
    // filled with blanks to exactly `width` columns.
    Printer& field(const char* bytes, std::size_t width);
    // printf for the rare formatted message.
    Printer& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void flush();

private:
    char buffer_[1 << 16];
    std::size_t used_ = 0;
};

// Standard output of the run.
Printer& out();

}  // namespace boardkit
