/*
 * Measures the text first, then prints it into a string of that size.
 */
#include "boardkit/format/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace boardkit {

std::string format(const char* fmt, ...) {
    va_list args, again;
    va_start(args, fmt);
    // The measuring pass uses up args, so printing needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, again);
    va_end(again);
    return s;
}

}  // namespace boardkit
