/*
 * Carries the printer's slow steps, taken when a text or number does not fit the buffer's room or
 * a number is too wide, and the writing itself. The slow steps fill the buffer piece by piece and
 * spill it when full. Both spill() and flush() end in write_out(), which empties the buffer and
 * remembers a failed write.
 */
#include "boardkit/console/printer.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "boardkit/format/screen_text.h"

namespace boardkit {

Printer& Printer::text_across(std::string_view s) {
    while (!s.empty()) {
        if (used_ == sizeof buffer_) spill();
        // A spill may leave the first bytes of a character at the buffer's front, so the room is
        // worked out from used_ each time.
        std::size_t take = std::min(s.size(), sizeof buffer_ - used_);
        std::memcpy(buffer_ + used_, s.data(), take);
        used_ += take;
        s.remove_prefix(take);
    }
    return *this;
}

Printer& Printer::blanks_across(char c, int n) {
    while (n-- > 0) ch(c);
    return *this;
}

// The digits are formed in a small buffer, then the fill and the digits go
// in through the flushing steps.
Printer& Printer::dec_across(long value, int width, char fill) {
    char digits[kDigitRoom];
    const char* p = dec_digits(magnitude(value), digits + sizeof digits);
    const int n = static_cast<int>(digits + sizeof digits - p);
    const bool negative = value < 0;
    // For -7 in 3 columns n is 1 and pad is 1: fill '0' gives "-07", a blank gives " -7". A number
    // wider than its columns makes pad negative, which adds nothing.
    const int pad = width - n - (negative ? 1 : 0);
    if (fill == '0') {
        if (negative) ch('-');
        blanks_of('0', pad);
    } else {
        blanks_of(' ', pad);
        if (negative) ch('-');
    }
    return text(std::string_view(p, static_cast<std::size_t>(n)));
}

Printer& Printer::hex_across(unsigned long value, int width, char fill) {
    char digits[kDigitRoom];
    const char* p = hex_digits(value, digits + sizeof digits);
    const int n = static_cast<int>(digits + sizeof digits - p);
    blanks_of(fill, width - n);
    return text(std::string_view(p, static_cast<std::size_t>(n)));
}

// At most `width` bytes are read, so a full field needs no zero at its end.
Printer& Printer::field(const char* bytes, std::size_t width) {
    std::size_t shown = 0;
    while (shown < width && bytes[shown] != '\0') ++shown;
    text(std::string_view(bytes, shown));
    return blanks(static_cast<int>(width - shown));
}

Printer& Printer::format(const char* fmt, ...) {
    char line[512];
    va_list args, again;
    va_start(args, fmt);
    va_copy(again, args);
    int n = std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    // n leaves out the closing zero, so 511 characters still fit and 512 do not. The first pass
    // used up args, hence the copy for the second.
    if (n >= static_cast<int>(sizeof line)) {
        // A long path: format again into a buffer of the full length.
        std::string longer(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(longer.data(), longer.size(), fmt, again);
        text(std::string_view(longer.data(), static_cast<std::size_t>(n)));
    } else if (n > 0) {
        text(std::string_view(line, static_cast<std::size_t>(n)));
    }
    va_end(again);
    return *this;
}

void Printer::write_out(bool more_follows) {
    const std::size_t printed = used_;
    // at_line_start() answers from this once the buffer is empty; flushing nothing leaves it as it
    // was.
    if (printed > 0) last_flushed_ = buffer_[printed - 1];
    used_ = 0;
    const char* p = buffer_;
    std::size_t n = printed;
    std::string shown;
    std::size_t kept = 0;  // the first bytes of a UTF-8 character, for the next text to complete
    if (show_controls_ && printed > 0) {
        kept = printed - append_screen_text(shown, std::string_view(buffer_, printed), more_follows);
        p = shown.data();
        n = shown.size();
    }
    // A write may take only part of the block, so the loop goes on from where it stopped. After a
    // failure it is skipped, but the buffer is still emptied and printing can go on.
    while (n > 0 && !failed_) {
        ssize_t done = ::write(STDOUT_FILENO, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A full disk or a closed pipe: the run goes on and fails at its end.
            failed_ = true;
            break;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    if (kept > 0) {
        std::memmove(buffer_, buffer_ + printed - kept, kept);
        used_ = kept;
    }
}

}  // namespace boardkit
