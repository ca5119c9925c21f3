/*
 * Opens DOS text files for reading or writing, giving null when the path cannot be opened, and
 * gathers the characters get_char lets through into lines.
 */
#include "boardkit/format/dos_text.h"

namespace boardkit {

std::unique_ptr<DosTextReader> DosTextReader::open(const char* path) {
    const int fd = open_input(path);
    if (fd < 0) return nullptr;
    return std::make_unique<DosTextReader>(fd);
}

bool DosTextReader::read_line(std::string& line) {
    line.clear();
    int c = get_char();
    // An empty line arrives as '\n', so only an end before any character stops here.
    if (c < 0) return false;
    while (c >= 0 && c != '\n') {
        line.push_back(static_cast<char>(c));
        c = get_char();
    }
    // A line cut at kMaxLine is not a line of the file.
    return !too_long_;
}

std::unique_ptr<DosTextWriter> DosTextWriter::create(const char* path) {
    OutputTarget target;
    int fd = open_output(path, target);
    if (fd < 0) return nullptr;
    return std::make_unique<DosTextWriter>(fd, std::move(target));
}

}  // namespace boardkit
