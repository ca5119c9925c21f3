// Text shown on a terminal. A board's names, a plot's bytes and the file
// names typed on a command line reach the screen in messages and reports;
// a control byte among them could retitle the window, clear it or move the
// cursor. On a terminal each is shown for what it is instead: a C0 control
// byte (below 0x20 but the line break) and DEL as ^X (ESC as ^[), a C1
// control (0x80 to 0x9F, as a byte of its own or as the UTF-8 character
// U+0080 to U+009F) as \xHH for each of its bytes. Every other byte goes as
// it is, UTF-8 characters whole. To a pipe or a file, texts stay byte for
// byte as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace boardkit {

// Appends `text` to `to` as a terminal is shown it; answers how many bytes
// were taken: all, unless `more_follows` and the text ends inside a UTF-8
// character, whose first bytes are left for the call with the rest.
std::size_t append_screen_text(std::string& to, std::string_view text, bool more_follows = false);
std::string screen_text(std::string_view text);

// The text as it is, or as screen_text() shows it when `fd` is a terminal.
std::string text_for(int fd, std::string_view text);

}  // namespace boardkit
