#include "boardkit/format/staged_folder.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "boardkit/format/exit_guard.h"
#include "boardkit/format/output_path.h"

namespace boardkit {

namespace {

constexpr int kLockTries = 100;  // the folder removed and made again while the run waited
constexpr char kOutsideStage[] = "/.boardkit-staging-XXXXXX";
constexpr int kReleasers = 3;  // the helpers that let go of the replaced files

std::string reason(int error) { return std::strerror(error); }

// No signal ends the run between two steps that must go together (a folder
// made and guarded, the files of a set put in place one after another).
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// Makes `dir` and its missing parents; `made` gets those made, deepest last,
// each guarded until the run ends.
bool make_folders(const std::string& dir, std::vector<std::string>& made, std::string& error) {
    SignalsHeld held;
    for (std::size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        const std::string part = dir.substr(0, at);
        const Expected<bool> folder = make_folder(part);
        if (!folder) {
            error = folder.error().message();
            return false;
        }
        if (!*folder) continue;
        made.push_back(part);
        guard_folder(part.c_str(), false);
    }
    return true;
}

}  // namespace

Expected<bool> make_folder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0777) == 0) return true;
    const int why = errno;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return unexpected("", "cannot make the folder " + dir + ": " + reason(why));
    if (!S_ISDIR(st.st_mode)) return unexpected("", dir + " is not a folder");
    return false;
}

namespace {

// Empties and removes a staging folder a killed run left; it holds files only.
bool remove_left_stage(int dir_fd, const std::string& shown, std::string& error) {
    struct stat st {};
    if (::fstatat(dir_fd, kStagingName, &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (S_ISDIR(st.st_mode)) {
        const int fd = ::openat(dir_fd, kStagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* d = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!d && fd >= 0) ::close(fd);
        if (d) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ::unlinkat(::dirfd(d), e->d_name, 0);
            ::closedir(d);
        }
    }
    if (::unlinkat(dir_fd, kStagingName, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0) return true;
    error = "cannot remove " + shown + ", which an earlier run left: " + reason(errno);
    return false;
}

// A staging folder in the temporary folder, for an output folder that takes
// no new folder: its files are copied in at the commit.
std::string make_outside_stage() {
    const char* env = std::getenv("TMPDIR");
    for (const std::string& folder : {std::string(env && env[0] == '/' ? env : ""), std::string("/tmp")}) {
        if (folder.empty()) continue;
        std::string name = folder + kOutsideStage;
        if (::mkdtemp(name.data())) return name;
    }
    return {};
}

// Whether a dangling link at `path` ends in `dir` itself: a link planted in
// an output folder may not make a file elsewhere.
bool dangles_out_of(const std::string& path, const std::string& dir) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(path.c_str(), &st) == 0) return false;
    char target_folder[PATH_MAX], own[PATH_MAX];
    const std::string target = resolve_output(path.c_str()).path;
    if (!::realpath(folder_of(target).c_str(), target_folder) || !::realpath(dir.c_str(), own)) return true;
    return std::strcmp(target_folder, own) != 0;
}

}  // namespace

// The old files of a set, let go of while the new ones take their names. A
// file renamed over is freed when the last reference to it goes, and
// freeing its blocks (trimmed on a disk mounted with discard) costs as much
// as writing a small file: each old file is held open by its path until it
// has been replaced, and then closed on one of three helper threads while the
// renames go on. The helpers are started for the first old file (a new set
// has none), inside the commit's hold on every signal, which they keep: a
// signal is the run's own thread's to take, once the set is in place. What
// they do writes nothing, so the set is the same whatever their timing.
// When no thread can be started, the files are closed here.
class StagedFolder::Releaser {
public:
    Releaser() = default;
    Releaser(const Releaser&) = delete;
    Releaser& operator=(const Releaser&) = delete;
    ~Releaser() { finish(); }

    // Closes `fd` soon, on a helper.
    void release(int fd) {
        if (helpers_.empty() && !start()) {
            ::close(fd);
            return;
        }
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            fds_.push_back(fd);
        }
        ready_.notify_one();
    }

    // Waits until every file released is closed.
    void finish() {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : helpers_) t.join();
        helpers_.clear();
    }

private:
    bool start() {
        try {
            for (int i = 0; i < kReleasers; ++i) helpers_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            // Fewer helpers than asked, or none: the files are closed all the same.
        }
        return !helpers_.empty();
    }
    void run() {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            ready_.wait(hold, [this] { return !fds_.empty() || done_; });
            if (fds_.empty()) return;
            const int fd = fds_.back();
            fds_.pop_back();
            hold.unlock();
            ::close(fd);
            hold.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<int> fds_;
    bool done_ = false;
    std::vector<std::thread> helpers_;
};

StagedFolder::~StagedFolder() {
    writers_.clear();
    outputs_.clear();
    remove_stage();
    for (auto d = made_.rbegin(); d != made_.rend(); ++d) {
        ::rmdir(d->c_str());
        guard_folder_off(d->c_str());
    }
    if (dir_fd_ >= 0) ::close(dir_fd_);  // and so the lock
}

Expected<void> StagedFolder::open(const std::string& dir) {
    dir_ = dir;
    std::string error;
    if (!lock(error) || !remove_left_stage(dir_fd_, dir_ + "/" + kStagingName, error) || !make_stage(error))
        return unexpected("", error);
    return {};
}

// The lock is taken on the folder the path names when the lock is granted:
// a run before may have removed the folder it made.
bool StagedFolder::lock(std::string& error) {
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        if (!make_folders(dir_, made_, error)) return false;
        dir_fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir_fd_ < 0) {
            error = "cannot open the folder " + dir_ + ": " + reason(errno);
            return false;
        }
        int locked;
        while ((locked = ::flock(dir_fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            error = "cannot lock the folder " + dir_ + ": " + reason(errno);
            return false;
        }
        struct stat now {};
        if (::fstat(dir_fd_, &folder_) == 0 && ::stat(dir_.c_str(), &now) == 0 && folder_.st_dev == now.st_dev &&
            folder_.st_ino == now.st_ino)
            return true;
        ::close(dir_fd_);
        dir_fd_ = -1;
    }
    error = "cannot lock the folder " + dir_ + ": it keeps being removed";
    return false;
}

bool StagedFolder::make_stage(std::string& error) {
    SignalsHeld held;
    if (::mkdirat(dir_fd_, kStagingName, 0700) == 0) {
        stage_ = dir_ + "/" + kStagingName;
        stage_inside_ = true;
    } else {
        const int why = errno;
        if (why != EACCES && why != EPERM && why != EROFS) {
            error = "cannot make the staging folder " + dir_ + "/" + kStagingName + ": " + reason(why);
            return false;
        }
        stage_ = make_outside_stage();
        if (stage_.empty()) {
            error = "cannot make a staging folder in " + dir_ + " (" + reason(why) +
                    ") or in the temporary folder: " + reason(errno);
            return false;
        }
    }
    guard_folder(stage_.c_str(), true);
    return true;
}

void StagedFolder::remove_stage() {
    if (stage_.empty()) return;
    for (const std::string& path : staged_) ::unlink(path.c_str());
    ::rmdir(stage_.c_str());
    guard_folder_off(stage_.c_str());
    stage_.clear();
}

Expected<ByteWriter*> StagedFolder::create(const std::string& name, const struct stat* old) {
    const std::string dest = dir_ + "/" + name;
    if (old && S_ISLNK(old->st_mode) && dangles_out_of(dest, dir_))
        return unexpected("", "not writing through " + dest + ": it is a dangling link to a file outside " + dir_);
    std::unique_ptr<ByteWriter> output;
    if (!stage_inside_ || (old && (!S_ISREG(old->st_mode) || sticky_protected(folder_, *old)))) {
        errno = 0;
        output = ByteWriter::create(dest.c_str());
        if (!output) return unexpected("", cannot_open_output(dest, errno));
    }
    const std::string path = stage_ + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return unexpected("", "cannot create " + dest + ": " + reason(errno));
    if (not_whole_.empty())
        if (Expected<void> closed = close_open(); !closed) not_whole_ = closed.error().text;
    names_.push_back(name);
    staged_.push_back(path);
    outputs_.push_back(std::move(output));
    writers_.push_back(std::make_unique<ByteWriter>(fd));
    return writers_.back().get();
}

Expected<void> StagedFolder::close_open() {
    for (std::size_t i = 0; i < writers_.size(); ++i) {
        if (!writers_[i]) continue;
        ByteWriter& w = *writers_[i];
        w.flush();
        const bool whole = !w.lost_data();
        errno = w.write_error();
        if (!whole || !w.close())
            return unexpected("", "cannot write " + dir_ + "/" + names_[i] +
                                          (errno != 0 ? ": " + reason(errno) : std::string()));
        writers_[i].reset();
    }
    return {};
}

Expected<void> StagedFolder::complete() {
    if (!not_whole_.empty()) return unexpected("", not_whole_);
    if (Expected<void> closed = close_open(); !closed) return closed;
    writers_.clear();
    return {};
}

Expected<std::vector<std::string>> StagedFolder::commit() {
    if (Expected<void> completed = complete(); !completed) return Unexpected{completed.error()};
    SignalsHeld held;  // the helpers started under it keep every signal blocked
    Releaser old_files;
    std::vector<std::string> placed;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (std::string error; !place(i, old_files, error)) return unexpected("", error);
        placed.push_back(dir_ + "/" + names_[i]);
    }
    staged_.clear();  // every one has taken its name
    remove_stage();
    old_files.finish();
    for (const std::string& d : made_) guard_folder_off(d.c_str());
    made_.clear();
    return placed;
}

// A staged file takes its name in the folder: renamed over the old file,
// which gives it its mode (and owner, where allowed) and is let go of by
// `old_files`, or copied into the output opened when it was made.
bool StagedFolder::place(std::size_t i, Releaser& old_files, std::string& error) {
    const std::string dest = dir_ + "/" + names_[i], &from = staged_[i];
    if (!outputs_[i]) {
        const int old_fd = ::open(dest.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat old {};
        if (old_fd >= 0 && ::fstat(old_fd, &old) == 0) {
            ::chmod(from.c_str(), old.st_mode & 07777);
            if (::chown(from.c_str(), old.st_uid, old.st_gid) != 0) {
                // Not the owner's to give: the new file stays the writer's own.
            }
        }
        const bool renamed = ::rename(from.c_str(), dest.c_str()) == 0;
        const int why = errno;
        if (old_fd >= 0) old_files.release(old_fd);
        if (renamed) return true;
        error = "cannot put " + dest + " in place: " + reason(why);
        return false;
    }
    ByteWriter& out = *outputs_[i];
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    bool read_whole = in >= 0;
    char block[1 << 16];
    for (long got; read_whole && (got = read_some(in, block, sizeof block)) != 0;) {
        if (got < 0) read_whole = false;
        else out.write(block, static_cast<std::size_t>(got));
    }
    if (in >= 0) ::close(in);
    if (!read_whole || !out.commit()) {
        const int why = read_whole ? out.write_error() : errno;
        error = "cannot write " + dest + (why != 0 ? ": " + reason(why) : std::string());
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace boardkit
