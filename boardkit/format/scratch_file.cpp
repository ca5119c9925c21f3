#include "boardkit/format/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include "boardkit/format/output_path.h"

namespace boardkit {

namespace {
// A descriptor of its own for each stream, so that closing the writer leaves
// the file open for reading.
int own_descriptor(std::FILE* file) { return ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0); }
}  // namespace

std::unique_ptr<ScratchFile> ScratchFile::create() { return create(std::string()); }

// A scratch file stays on a disk: it holds what is too long to keep in memory.
std::unique_ptr<ScratchFile> ScratchFile::create(const std::string& folder) {
    const int fd = create_nameless_temp(folder, false);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "w+");
    if (!file) {
        ::close(fd);
        return nullptr;
    }
    const int write_fd = own_descriptor(file);
    if (write_fd < 0) {
        std::fclose(file);
        return nullptr;
    }
    return std::unique_ptr<ScratchFile>(new ScratchFile(file, write_fd));
}

ScratchFile::ScratchFile(std::FILE* file, int write_fd)
    : file_(file), writer_(std::make_unique<ByteWriter>(write_fd)) {}

ScratchFile::~ScratchFile() {
    reader_.reset();
    writer_.reset();
    std::fclose(file_);
}

ByteReader* ScratchFile::read_back() {
    if (!writer_->close()) return nullptr;
    int fd = own_descriptor(file_);
    if (fd < 0) return nullptr;
    reader_ = std::make_unique<ByteReader>(fd);
    // Duplicated descriptors share one file offset, which the writing has moved away from the
    // start.
    if (!reader_->seek(0)) return nullptr;
    return reader_.get();
}

}  // namespace boardkit
