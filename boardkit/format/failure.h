// A run that cannot go on (an input it does not take, a scratch file it
// cannot make), with the whole message the command shows for it.
#pragma once

#include <stdexcept>
#include <string>

namespace boardkit {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "FILE:LINE: message", the shape of a message about one line of an input.
inline std::string at_line(const std::string& file, long line, const std::string& message) {
    return file + ":" + std::to_string(line) + ": " + message;
}

}  // namespace boardkit
