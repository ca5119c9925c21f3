#include "boardkit/format/dos_text.h"

#include "boardkit/format/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardkit {

std::unique_ptr<DosTextReader> DosTextReader::open(const char* path) {
    const int fd = open_input(path);
    if (fd < 0) return nullptr;
    return std::make_unique<DosTextReader>(fd);
}

bool DosTextReader::read_line(std::string& line) {
    line.clear();
    int c = get_char();
    if (c < 0) return false;
    while (c >= 0 && c != '\n') {
        line.push_back(static_cast<char>(c));
        c = get_char();
    }
    // A line cut at kMaxLine is not a line of the file.
    return !too_long_;
}

int line_too_long(const DosTextReader& in) {
    if (!in.too_long()) return 0;
    screen().format(kLineTooLong, in.line_number(), kMaxLine);
    return kLineTooLongResult;
}

std::unique_ptr<DosTextWriter> DosTextWriter::create(const char* path) {
    OutputTarget target;
    int fd = open_output(path, target);
    if (fd < 0) return nullptr;
    return std::make_unique<DosTextWriter>(fd, std::move(target));
}

}  // namespace boardkit
