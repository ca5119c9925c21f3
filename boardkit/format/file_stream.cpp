#include "boardkit/format/file_stream.h"

#include "boardkit/format/exit_guard.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boardkit {

namespace {
constexpr std::size_t kBufferSize = kStreamBufferSize;

bool write_all(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t done = ::write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}
}  // namespace

long read_some(int fd, void* to, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd, to, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

bool File::close() {
    if (fd_ < 0) return true;
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

int open_input(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::unique_ptr<ByteReader> ByteReader::open(const char* path) {
    const int fd = open_input(path);
    if (fd < 0) return nullptr;
    return std::make_unique<ByteReader>(fd);
}

ByteReader::ByteReader(int fd) : File(fd), buffer_(kBufferSize) {}

bool ByteReader::refill() {
    if (failed_ || fd_ < 0) return false;
    base_ += end_;
    next_ = end_ = 0;
    const long got = read_some(fd_, buffer_.data(), buffer_.size());
    if (got <= 0) {
        // End of file or a read error: nothing more will come. An error is
        // remembered, so the run cannot pass a cut input off as whole.
        failed_ = true;
        if (got < 0) read_error_ = true;
        return false;
    }
    end_ = static_cast<std::size_t>(got);
    return true;
}

bool ByteReader::read_across(void* to, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(to);
    while (n > 0) {
        if (next_ == end_ && n >= buffer_.size()) {
            // A long record goes straight into its place, not through the buffer.
            if (failed_ || fd_ < 0) return false;
            base_ += end_;
            next_ = end_ = 0;
            const long got = read_some(fd_, out, n);
            if (got <= 0) {
                failed_ = true;
                if (got < 0) read_error_ = true;
                return false;
            }
            base_ += static_cast<std::uint64_t>(got);
            out += got;
            n -= static_cast<std::size_t>(got);
            continue;
        }
        if (next_ == end_ && !refill()) return false;
        std::size_t take = std::min(n, end_ - next_);
        std::memcpy(out, buffer_.data() + next_, take);
        next_ += take;
        out += take;
        n -= take;
    }
    return true;
}

long long ByteReader::length() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

bool ByteReader::close() { return File::close() && !read_error_; }

bool ByteReader::seek(std::uint32_t position) {
    if (fd_ < 0 || ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return false;
    base_ = position;
    next_ = end_ = 0;
    failed_ = false;
    return true;
}

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The new file takes the old one's permissions (and owner, where allowed).
void take_over_mode(int fd, const struct stat& old) {
    ::fchmod(fd, old.st_mode & 07777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not the owner's to give: the new file stays the writer's own.
    }
}

// A name in the output's folder that no file has yet: "<path>.XXXXXX".
int create_named(const std::string& path, std::string& name) {
    name = path + ".XXXXXX";
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        name.clear();
        return -1;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return fd;
}

bool link_unnamed(int fd, const std::string& path, std::string& name) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = path + "." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

}  // namespace

int open_output(const char* path, OutputTarget& target) {
    target = OutputTarget{};
    struct stat old {};
    const bool exists = ::stat(path, &old) == 0;
    if (!exists || S_ISREG(old.st_mode)) {
        const std::string folder = folder_of(path);
        // An unnamed file is given its name through /proc at the commit.
        int fd = ::access("/proc/self/fd", X_OK) == 0
                         ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                         : -1;
        if (fd >= 0) {
            target.unnamed = true;
        } else {
            fd = create_named(path, target.temp_name);
            if (fd >= 0) guard_temp(target.temp_name.c_str());
        }
        if (fd >= 0) {
            if (exists) take_over_mode(fd, old);
            target.path = path;
            return fd;
        }
        target = OutputTarget{};
    }
    // A device, a FIFO, or a folder that takes no new file: in place.
    return ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

std::unique_ptr<ByteWriter> ByteWriter::create(const char* path) {
    OutputTarget target;
    int fd = open_output(path, target);
    if (fd < 0) return nullptr;
    return std::make_unique<ByteWriter>(fd, std::move(target));
}

ByteWriter::ByteWriter(int fd) : File(fd), buffer_(kBufferSize) {}

ByteWriter::ByteWriter(int fd, OutputTarget target) : File(fd), buffer_(kBufferSize), target_(std::move(target)) {}

ByteWriter::~ByteWriter() {
    if (!target_.path.empty()) {
        discard();
        return;
    }
    // A file written in place and left open when the run stops early still
    // gets what was written.
    if (fd_ >= 0) flush();
}

void ByteWriter::discard() {
    File::close();
    if (!target_.temp_name.empty()) {
        ::unlink(target_.temp_name.c_str());
        guard_temp_off(target_.temp_name.c_str());
    }
    target_ = OutputTarget{};
}

bool ByteWriter::commit() {
    if (target_.path.empty()) return close();
    flush();
    bool ok = !failed_;
    // The new file gets a name, then takes the output's: no signal may come
    // between the two while it has a name of its own.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    if (ok && target_.unnamed) {
        ok = link_unnamed(fd_, target_.path, target_.temp_name);
        target_.unnamed = false;
    }
    ok = File::close() && ok;
    if (ok && ::rename(target_.temp_name.c_str(), target_.path.c_str()) == 0) {
        target_ = OutputTarget{};
    } else {
        ok = false;
        discard();
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!ok) failed_ = true;
    return ok;
}

// The buffer is filled to the brim and written whole, so that the file is
// written in full blocks at block offsets, however the records fall. Whole
// buffers' worth of a long record go straight from the record.
void ByteWriter::write_beyond(const void* from, std::size_t n) {
    const auto* in = static_cast<const std::uint8_t*>(from);
    while (n > 0) {
        if (used_ == buffer_.size()) flush();
        if (used_ == 0 && n >= buffer_.size()) {
            const std::size_t whole = n - n % buffer_.size();
            if (!failed_ && fd_ >= 0 && !write_all(fd_, in, whole)) failed_ = true;
            in += whole;
            n -= whole;
            continue;
        }
        const std::size_t take = std::min(n, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, in, take);
        used_ += take;
        in += take;
        n -= take;
    }
}

void ByteWriter::flush() {
    if (used_ == 0) return;
    // Without a descriptor the writer is a sink that keeps nothing.
    if (!failed_ && fd_ >= 0 && !write_all(fd_, buffer_.data(), used_)) failed_ = true;
    used_ = 0;
}

void ByteWriter::patch_word(std::uint32_t offset, std::uint16_t value) {
    flush();
    std::uint8_t le[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    if (failed_) return;
    for (;;) {
        ssize_t done = ::pwrite(fd_, le, 2, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done != 2) failed_ = true;
        return;
    }
}

bool ByteWriter::close() {
    if (!target_.path.empty()) {
        flush();
        discard();
        return !failed_;
    }
    if (fd_ < 0) return !failed_;
    flush();
    bool closed = File::close();
    return closed && !failed_;
}

bool same_file(const char* a, const char* b) {
    struct stat sa {}, sb {};
    if (::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool file_exists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0;
}

}  // namespace boardkit
