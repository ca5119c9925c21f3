// printf into a string, for the programs' description lines and the board
// model's messages.
#pragma once

#include <string>

namespace boardkit {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace boardkit
