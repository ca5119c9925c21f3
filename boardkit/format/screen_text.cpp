/*
 * Turns text into what a terminal may be sent, in one pass that copies printable bytes and spells
 * out control bytes. append_screen_text() does the work and can be fed a stream in chunks;
 * screen_text() takes a whole text, and text_for() uses it when the descriptor is a terminal.
 */
#include "boardkit/format/screen_text.h"

#include <unistd.h>

namespace boardkit {

namespace {

constexpr unsigned char kDel = 0x7F, kFirstC1 = 0x80, kLastC1 = 0x9F, kC1Lead = 0xC2;

bool continues(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 character a byte starts, 0 when it starts none.
std::size_t character_length(unsigned char lead) {
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so none of
    // them counts as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

void append_hex(std::string& to, unsigned char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    to += "\\x";
    to += kHex[c >> 4];
    to += kHex[c & 0xF];
}

}  // namespace

std::size_t append_screen_text(std::string& to, std::string_view text, bool more_follows) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\n') || c == kDel) {
            to += '^';
            // Flipping bit 6 gives the caret letter: ESC 0x1B becomes 0x5B, '[', and DEL 0x7F
            // becomes 0x3F, '?'.
            to += static_cast<char>(c ^ 0x40);
            ++i;
            continue;
        }
        if (c < 0x80) {
            to += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t n = character_length(c);
        std::size_t whole = 1;
        while (n != 0 && whole < n && i + whole < text.size() && continues(static_cast<unsigned char>(text[i + whole])))
            ++whole;
        // With E2 82 at the end of a chunk, i still points at E2, so the caller must pass both
        // bytes again before the rest.
        if (n != 0 && whole < n && i + whole == text.size() && more_follows) return i;
        if (n != 0 && whole == n) {
            // U+009B is C2 9B and is spelled \xC2\x9B; C2 A0 lies past the controls and is copied.
            const bool c1 = c == kC1Lead && static_cast<unsigned char>(text[i + 1]) <= kLastC1;
            for (std::size_t k = 0; k < n; ++k) {
                if (c1) append_hex(to, static_cast<unsigned char>(text[i + k]));
                else to += text[i + k];
            }
            i += n;
            continue;
        }
        // A byte that is no part of a UTF-8 character.
        if (c >= kFirstC1 && c <= kLastC1) append_hex(to, c);
        else to += static_cast<char>(c);
        // One byte is taken, so a control byte after a broken lead is still examined by itself.
        ++i;
    }
    return i;
}

std::string screen_text(std::string_view text) {
    std::string shown;
    append_screen_text(shown, text);
    return shown;
}

std::string text_for(int fd, std::string_view text) {
    if (::isatty(fd)) return screen_text(text);
    return std::string(text);
}

}  // namespace boardkit
