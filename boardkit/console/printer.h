// The one printer for everything a program shows: titles, questions,
// messages and the board report. It formats into its own buffer and writes
// standard output in large blocks; it is flushed before a key is awaited and
// when the run ends.
//
// A report prints a few short fields for each of tens of thousands of
// records, so the common steps (a text that fits the buffer, one character,
// a number) are done here inline, straight into the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>
#include <string_view>

#include "boardkit/format/decimal_text.h"

namespace boardkit {

class Printer {
public:
    // The widest number formed in place (wider ones go the slow way).
    static constexpr int kInlineWidth = 32;
    Printer& text(std::string_view s) {
        if (s.size() > sizeof buffer_ - used_) return text_across(s);
        std::memcpy(buffer_ + used_, s.data(), s.size());
        used_ += s.size();
        return *this;
    }
    Printer& ch(char c) {
        if (used_ == sizeof buffer_) spill();
        buffer_[used_++] = c;
        return *this;
    }
    Printer& blanks(int n) { return blanks_of(' ', n); }
    Printer& blanks_of(char c, int n) {
        if (n <= 0) return *this;
        if (static_cast<std::size_t>(n) > sizeof buffer_ - used_) return blanks_across(c, n);
        std::memset(buffer_ + used_, c, static_cast<std::size_t>(n));
        used_ += static_cast<std::size_t>(n);
        return *this;
    }
    // Decimal, right-aligned in `width` columns ("%5d"); with `fill` '0'
    // the zeros follow the sign ("%03d").
    Printer& dec(long value, int width = 0, char fill = ' ') {
        if (width > kInlineWidth || sizeof buffer_ - used_ < kNumberRoom) return dec_across(value, width, fill);
        used_ += put_dec(buffer_ + used_, value, width, fill);
        return *this;
    }
    // Upper-case hexadecimal, right-aligned in `width` columns filled with
    // `fill` ("%05lX", "%2X").
    Printer& hex(unsigned long value, int width = 0, char fill = '0') {
        if (width > kInlineWidth || sizeof buffer_ - used_ < kNumberRoom) return hex_across(value, width, fill);
        used_ += put_hex(buffer_ + used_, value, width, fill);
        return *this;
    }
    // Room for a field of up to kFieldRoom bytes formed in place, the
    // report's columns of a record at a time; wrote() tells where it ends.
    static constexpr std::size_t kFieldRoom = 256;
    char* room() {
        if (sizeof buffer_ - used_ < kFieldRoom) spill();
        return buffer_ + used_;
    }
    void wrote(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }
    // Decimal ("%*d", or "%0*d" with `fill` '0') and upper-case hexadecimal
    // ("%0*lX") at `at` in room(), answering the end; `width` at most
    // kInlineWidth, and the 32 bytes from `at` may be written on the way.
    static char* put_dec_at(char* at, long value, int width, char fill = ' ') {
        return at + put_dec(at, value, width, fill);
    }
    static char* put_hex_at(char* at, unsigned long value, int width, char fill = '0') {
        return at + put_hex(at, value, width, fill);
    }
    // A fixed text field of `width` bytes shown up to its first zero byte and
    // filled with blanks to exactly `width` columns.
    Printer& field(const char* bytes, std::size_t width);
    // From now on everything printed is shown as screen_text() shows it: the
    // screen is a terminal, and a board's or a path's control bytes must not
    // reach it.
    void show_controls() { show_controls_ = true; }
    // A write to standard output failed: the rest of the screen is dropped.
    bool failed() const { return failed_; }
    // What was printed so far is empty or ends with a line break.
    bool at_line_start() const { return used_ > 0 ? buffer_[used_ - 1] == '\n' : last_flushed_ == '\n'; }
    // printf for the rare formatted message.
    Printer& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Writes out everything printed so far.
    void flush() { write_out(false); }

private:
    // The buffer is full: out with it, but for the first bytes of a UTF-8
    // character that the next text completes.
    void spill() { write_out(true); }
    void write_out(bool more_follows);
    // A number is formed in place when this much room is left: its columns,
    // up to kInlineWidth of them filled at once, 20 digits and a sign.
    static constexpr std::size_t kNumberRoom = 64;

    // The digits of a number, formed backwards to end at `end`: answers
    // where they start. The slow steps' digits, for a number that does not
    // fit what is left of the buffer.
    static char* dec_digits(unsigned long v, char* end) {
        do {
            *--end = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        return end;
    }
    static char* hex_digits(unsigned long v, char* end) {
        do {
            *--end = kHexDigits[v & 0xF];
            v >>= 4;
        } while (v != 0);
        return end;
    }
    static unsigned long magnitude(long value) {
        return value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    }
    static constexpr std::size_t kDigitRoom = 24;  // 20 decimal digits of 64 bits, with room
    static constexpr char kHexDigits[] = "0123456789ABCDEF";

    // Form a number at `at`, which has kNumberRoom bytes of room; answer its
    // length. The columns are filled first, kInlineWidth of them at once,
    // and the digits written over their right end, so that a report's many
    // short numbers are a few stores each without a loop over the fill.
    static std::size_t put_dec(char* at, long value, int width, char fill) {
        const bool negative = value < 0;
        const unsigned long u = magnitude(value);
        const int used = decimal::digit_count(u) + (negative ? 1 : 0);
        const int columns = width > used ? width : used;
        std::memset(at, fill, kInlineWidth);
        decimal::put_unsigned(at + columns - (used - (negative ? 1 : 0)), u);
        if (negative) at[fill == '0' ? 0 : columns - used] = '-';
        return static_cast<std::size_t>(columns);
    }
    static std::size_t put_hex(char* at, unsigned long value, int width, char fill) {
        const int used = value == 0 ? 1 : (static_cast<int>(std::bit_width(value)) + 3) / 4;
        const int columns = width > used ? width : used;
        std::memset(at, fill, kInlineWidth);
        char* end = at + columns;
        for (; value >= 0x10; value >>= 8) std::memcpy(end -= 2, kHexPairs + 2 * (value & 0xFF), 2);
        if (value != 0 || end == at + columns) *--end = kHexDigits[value];
        return static_cast<std::size_t>(columns);
    }
    static constexpr char kHexPairs[] =
            "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F"
            "202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F"
            "404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F"
            "606162636465666768696A6B6C6D6E6F707172737475767778797A7B7C7D7E7F"
            "808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F"
            "A0A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"
            "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECFD0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
            "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";

    // The same steps when the buffer must be flushed on the way.
    Printer& text_across(std::string_view s);
    Printer& blanks_across(char c, int n);
    Printer& dec_across(long value, int width, char fill);
    Printer& hex_across(unsigned long value, int width, char fill);

    // Zeroed, so the printer is ready before any code runs; a page of it is
    // touched only once a report reaches it. A report of megabytes goes out
    // in writes of 256 KB, which cost the system less a byte than smaller.
    char buffer_[1 << 18]{};
    std::size_t used_ = 0;
    char last_flushed_ = '\n';
    bool failed_ = false;
    bool show_controls_ = false;
};

// Standard output of the run: one printer for the whole program.
inline Printer& screen() {
    static Printer printer;
    return printer;
}

}  // namespace boardkit
