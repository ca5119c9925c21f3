#include "boardkit/format/file_stream.h"

#include "boardkit/format/exit_guard.h"
#include "boardkit/format/output_path.h"
#include "boardkit/format/thread_place.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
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

namespace {
bool g_dash_is_standard_input = false;
}

void take_dash_as_standard_input() { g_dash_is_standard_input = true; }

bool is_standard_input(const char* path) { return g_dash_is_standard_input && std::strcmp(path, "-") == 0; }

int open_input(const char* path) {
    int fd = is_standard_input(path) ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        errno = EISDIR;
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
bool g_write_behind = false;
// An output is handed to the disk behind the writing once it has reached
// this size, in steps of this size: a smaller one (the largest board's
// page, 2.4 MB) gains no time for what the thread costs, its start and the
// pages of its code mapped.
constexpr std::uint64_t kWriteBehindFrom = std::uint64_t{3} << 20;
constexpr std::uint64_t kWriteBehindStep = std::uint64_t{1} << 20;

// The command's second thread (see write_out_behind): started for the
// first large output and kept to the end of the process, whose exit ends
// it where it waits (a thread that ended on its own would first run the C
// library's clean-up of a thread, pages of code a run touches nowhere
// else). It is never destroyed, and stays reachable to the end.
//
// For the one large output being written, told how far the file has been
// written, it asks the system to start writing that part out to the disk,
// a whole step at a time (only to start it: the run never waits for the
// disk), so that when the new file takes the old one's place little is
// left for the file system to write out then. The bytes of the file are
// the same either way.
class Behind {
public:
    // nullptr when no thread can be had.
    static Behind* get() {
        static Behind* const behind = start();
        return behind;
    }
    // `fd` holds `upto` bytes; false when another file has the thread.
    bool written(int fd, std::uint64_t upto) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (fd_ >= 0 && fd_ != fd) return false;
            if (fd_ != fd) {
                fd_ = fd;
                synced_ = 0;
            }
            upto_ = upto;
        }
        woken_.notify_one();
        return true;
    }
    // Once this returns the thread no longer uses `fd`, which may be closed.
    void done_with(int fd) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (fd_ != fd) return;
        idle_.wait(lock, [&] { return !busy_; });
        fd_ = -1;
        upto_ = synced_ = 0;
    }

private:
    Behind() = default;
    // The thread takes no signal: an interrupt is the main thread's, which
    // holds signals off while a new file takes its name and its place.
    static Behind* start() {
        auto* behind = new (std::nothrow) Behind;
        if (!behind) return nullptr;
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        try {
            std::thread thread([behind] { behind->run(); });
            // Off the run's processor (refused: it goes where it may).
            if (cpu_set_t allowed; processors_but_this_one(allowed))
                pthread_setaffinity_np(thread.native_handle(), sizeof allowed, &allowed);
            thread.detach();
        } catch (const std::system_error&) {
            delete behind;
            behind = nullptr;  // one thread it is: the file system writes it all out at the end
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return behind;
    }
    static std::uint64_t whole_steps(std::uint64_t n) { return n / kWriteBehindStep * kWriteBehindStep; }
    [[noreturn]] void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            woken_.wait(lock, [&] { return fd_ >= 0 && whole_steps(upto_) > synced_; });
            const int fd = fd_;
            const std::uint64_t from = synced_, to = whole_steps(upto_);
            busy_ = true;
            lock.unlock();
            ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
            lock.lock();
            busy_ = false;
            synced_ = to;
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_, idle_;
    int fd_ = -1;                    // the file being written out, if any
    std::uint64_t upto_ = 0;         // its length so far
    std::uint64_t synced_ = 0;       // the part of it handed to the disk
    bool busy_ = false;              // handing a part of it on
};
}  // namespace

void write_out_behind() { g_write_behind = true; }

namespace {

// The new file takes the old one's permissions (and owner, where allowed).
void take_over_mode(int fd, const struct stat& old) {
    ::fchmod(fd, old.st_mode & 07777);
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not the owner's to give: the new file stays the writer's own.
    }
}

// A new file beside `path` that takes its place at the commit; -1 when its
// folder takes no new file.
int open_replacement(const std::string& path, const struct stat* old, OutputTarget& target) {
    const std::string folder = folder_of(path);
    // An unnamed file is given its name through /proc at the commit.
    int fd = ::access("/proc/self/fd", X_OK) == 0 ? ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (fd >= 0) {
        target.unnamed = true;
    } else {
        fd = create_short_named(folder, target.temp_name);
        if (fd < 0) return -1;
        guard_temp(target.temp_name.c_str());
    }
    if (old) take_over_mode(fd, *old);
    target.over_old = old != nullptr;
    target.way = OutputTarget::Way::replace;
    target.path = path;
    return fd;
}

// The output stays open as it is; the run writes a nameless file (beside
// the output where its folder takes one, else in the temporary folder or
// in memory) that is copied into it at the commit. Without one the run
// fails here, before a byte of the output is written.
int open_copy_in(int output_fd, bool from_start, const std::string& folder, OutputTarget& target) {
    const int fd = create_nameless_temp(folder);
    if (fd < 0) {
        const int why = errno;
        ::close(output_fd);
        errno = why;
        return -1;
    }
    target.way = OutputTarget::Way::copy_in;
    target.output_fd = output_fd;
    target.from_start = from_start;
    return fd;
}

}  // namespace

int open_output_descriptor(int fd, OutputTarget& target) {
    target = OutputTarget{};
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0) return -1;
    struct stat st {};
    if (::fstat(own, &st) == 0 && S_ISREG(st.st_mode)) return open_copy_in(own, false, std::string(), target);
    return own;  // a terminal, a pipe, a device: as the run goes
}

// A link is followed by the system itself once, so that what it refuses to
// follow (another user's link in /tmp) is refused here too; a link that
// names no file is followed only where the system would.
bool kernel_follows(const char* path, const OutputPlace& place, bool exists) {
    if (place.path == path) return true;
    if (!exists) {
        errno = EACCES;
        return place.guarded_link.empty();
    }
    const int probe = ::open(path, O_PATH | O_CLOEXEC);
    if (probe < 0) return false;
    ::close(probe);
    return true;
}

int open_output(const char* path, OutputTarget& target) {
    target = OutputTarget{};
    const OutputPlace place = resolve_output(path);
    if (place.loop) {
        errno = ELOOP;
        return -1;
    }
    if (place.descriptor >= 0) return open_output_descriptor(place.descriptor, target);
    struct stat old {};
    const bool exists = ::stat(place.path.c_str(), &old) == 0;
    if (!kernel_follows(path, place, exists)) return -1;
    if (exists && !S_ISREG(old.st_mode))  // a device, a FIFO: as the run goes
        return ::open(place.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (!exists || !sticky_protected(place.path, old)) {
        const int fd = open_replacement(place.path, exists ? &old : nullptr, target);
        if (fd >= 0) return fd;
        target = OutputTarget{};
    }
    // In place. An existing file is opened without O_CREAT, which a sticky
    // folder refuses for another user's file even when it may be written.
    const int output_fd = exists ? ::open(place.path.c_str(), O_WRONLY | O_CLOEXEC)
                                 : ::open(place.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (output_fd < 0) return -1;
    return open_copy_in(output_fd, true, folder_of(place.path), target);
}

std::unique_ptr<ByteWriter> ByteWriter::create(const char* path) {
    OutputTarget target;
    int fd = open_output(path, target);
    if (fd < 0) return nullptr;
    return std::make_unique<ByteWriter>(fd, std::move(target));
}

std::unique_ptr<ByteWriter> ByteWriter::on_descriptor(int fd) {
    OutputTarget target;
    const int own = open_output_descriptor(fd, target);
    if (own < 0) return nullptr;
    return std::make_unique<ByteWriter>(own, std::move(target));
}

ByteWriter::ByteWriter(int fd) : File(fd), buffer_(kBufferSize) {}

ByteWriter::ByteWriter(int fd, OutputTarget target) : File(fd), buffer_(kBufferSize), target_(std::move(target)) {}

ByteWriter::~ByteWriter() {
    stop_writing_behind();
    if (target_.way != OutputTarget::Way::as_it_goes) {
        discard();
        return;
    }
    // A file written in place and left open when the run stops early still
    // gets what was written.
    if (fd_ >= 0) flush();
}

void ByteWriter::stop_writing_behind() {
    if (!behind_) return;
    Behind::get()->done_with(fd_);
    behind_ = false;
}

void ByteWriter::discard() {
    stop_writing_behind();
    File::close();
    if (target_.output_fd >= 0) ::close(target_.output_fd);
    if (!target_.temp_name.empty()) {
        ::unlink(target_.temp_name.c_str());
        guard_temp_off(target_.temp_name.c_str());
    }
    target_ = OutputTarget{};
}

namespace {

// The first `size` bytes of `from` into `out` at its offset: copied by the
// system between the two files where it can, else through a buffer; never
// the whole in memory, since an output is as long as its run made it.
bool copy_bytes(int from, int out, std::size_t size) {
    off_t at = 0;
    while (static_cast<std::size_t>(at) < size) {
        const ssize_t n = ::copy_file_range(from, &at, out, nullptr, size - static_cast<std::size_t>(at), 0);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        // Files the system will not copy between (other file systems, an
        // output opened to append): the rest through the buffer.
        if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EBADF || errno == EOPNOTSUPP)
            break;
        return false;
    }
    std::vector<std::uint8_t> buffer;
    while (static_cast<std::size_t>(at) < size) {
        if (buffer.empty()) buffer.resize(kBufferSize);
        const ssize_t n = ::pread(from, buffer.data(), std::min(buffer.size(), size - static_cast<std::size_t>(at)), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (!write_all(out, buffer.data(), static_cast<std::size_t>(n))) return false;
        at += n;
    }
    return true;
}

}  // namespace

// The nameless file's bytes go into the output, which until now held its
// old contents: under a lock on the output, so that two runs writing one
// file in place take turns, all of them at once, then the old file's longer
// tail cut off. Only a SIGKILL between the two leaves the new bytes
// followed by the old tail.
bool ByteWriter::copy_into_output() {
    const int out = target_.output_fd;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    int locked;
    while ((locked = ::flock(out, LOCK_EX)) != 0 && errno == EINTR) {
    }
    bool ok = locked == 0 || errno == ENOLCK || errno == EINVAL;  // a file system without locks is still written
    if (ok && target_.from_start) ok = ::lseek(out, 0, SEEK_SET) == 0;
    if (ok) ok = copy_bytes(fd_, out, size);
    if (ok && target_.from_start) ok = ::ftruncate(out, static_cast<off_t>(size)) == 0;
    // Let go at once: the lock is the open file's, which a descriptor such as
    // the shell's standard output may keep open after the run.
    if (locked == 0) ::flock(out, LOCK_UN);
    return ok;
}

bool ByteWriter::commit() {
    if (target_.way == OutputTarget::Way::as_it_goes) return close();
    flush();
    stop_writing_behind();
    bool ok = !failed_;
    // The new file gets a name, then takes the output's: no signal may come
    // between the two while it has a name of its own. A copy into the
    // output is not cut half-way either.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    if (target_.way == OutputTarget::Way::copy_in) {
        ok = ok && copy_into_output();
        ok = ::close(target_.output_fd) == 0 && ok;
        target_.output_fd = -1;
        ok = File::close() && ok;
        target_ = OutputTarget{};
    } else {
        if (ok && target_.unnamed) {
            ok = link_short_named(fd_, folder_of(target_.path), target_.temp_name);
            target_.unnamed = false;
        }
        ok = File::close() && ok;
        if (ok && ::rename(target_.temp_name.c_str(), target_.path.c_str()) == 0) {
            guard_temp_off(target_.temp_name.c_str());
            target_ = OutputTarget{};
        } else {
            ok = false;
            discard();
        }
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (!ok) write_failed();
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
            write_out(in, whole);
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

void ByteWriter::write_failed() {
    if (!failed_) error_ = errno;
    failed_ = true;
}

void ByteWriter::start_writeback() {
    // As behind the writing: only a file that replaces another is written
    // out as it takes its name.
    if (!target_.over_old) return;
    flush();
#ifdef __linux__
    // Only a hint: a file system that cannot take it loses nothing.
    if (!failed_) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void ByteWriter::flush() {
    if (used_ == 0) return;
    write_out(buffer_.data(), used_);
    used_ = 0;
}

void ByteWriter::write_out(const std::uint8_t* from, std::size_t n) {
    // Without a descriptor the writer is a sink that keeps nothing.
    if (failed_ || fd_ < 0) return;
    if (!write_all(fd_, from, n)) {
        write_failed();
        return;
    }
    // Whole steps of a large file that replaces another go to the disk
    // behind the writing (a file new to its folder is written out by the
    // system later, not as it takes its name).
    const std::uint64_t before = written_;
    written_ += n;
    if (!g_write_behind || !target_.over_old || written_ < kWriteBehindFrom ||
        written_ / kWriteBehindStep == before / kWriteBehindStep)
        return;
    Behind* const behind = Behind::get();
    behind_ = behind && behind->written(fd_, written_);
}

void ByteWriter::patch_word(std::uint32_t offset, std::uint16_t value) {
    flush();
    std::uint8_t le[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
    if (failed_) return;
    for (;;) {
        ssize_t done = ::pwrite(fd_, le, 2, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done != 2) write_failed();
        return;
    }
}

bool ByteWriter::close() {
    if (target_.way != OutputTarget::Way::as_it_goes) {
        flush();
        discard();
        return !failed_;
    }
    if (fd_ < 0) return !failed_;
    flush();
    bool closed = File::close();
    return closed && !failed_;
}

namespace {
int stat_input(const char* path, struct stat& st) {
    return is_standard_input(path) ? ::fstat(STDIN_FILENO, &st) : ::stat(path, &st);
}
}  // namespace

bool input_status(const char* path, struct stat& st) { return stat_input(path, st) == 0; }

bool same_file(const char* a, const char* b) {
    struct stat sa {}, sb {};
    if (stat_input(a, sa) != 0 || stat_input(b, sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool write_protected(const char* path) {
    const OutputPlace place = resolve_output(path);
    struct stat st {};
    if (place.descriptor >= 0 || ::stat(place.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return write_protected(place.path.c_str(), st);
}

bool write_protected(const char* path, const struct stat& file) {
    if ((file.st_mode & 0222) == 0) return true;
    return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

bool file_exists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0;
}

}  // namespace boardkit
