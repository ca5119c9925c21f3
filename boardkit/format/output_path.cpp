/*
 * Finds where an output's bytes go and makes the new files used on the way there. resolve_output
 * follows links one at a time, so that a path standing for an open descriptor is noticed before
 * the system would follow it. The functions that create a file answer a descriptor the caller
 * owns; those that name one leave the name empty on failure.
 */
#include "boardkit/format/output_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <unistd.h>

namespace boardkit {

namespace {

constexpr int kMostLinks = 40;  // as the system follows them before ELOOP
constexpr char kTempPrefix[] = ".bk";
constexpr int kRandomLetters = 6;
constexpr int kNameTries = 100;

// "/dev/fd/" and the like, then the descriptor's digits only.
int descriptor_after(const std::string& path, const std::string& prefix) {
    // At most nine digits are taken, so fd cannot overflow an int. For "/dev/fd/12" the loop gives
    // 1, then 1 * 10 + 2 = 12.
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size() || path.size() > prefix.size() + 9)
        return -1;
    int fd = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9') return -1;
        fd = fd * 10 + (path[i] - '0');
    }
    return fd;
}

// The descriptor a path names, when the process has it open; else -1.
int named_descriptor(const std::string& path) {
    int fd = -1;
    if (path == "/dev/stdin") fd = 0;
    else if (path == "/dev/stdout") fd = 1;
    else if (path == "/dev/stderr") fd = 2;
    for (const std::string& prefix :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
          "/proc/" + std::to_string(::getpid()) + "/fd/"})
        if (fd < 0) fd = descriptor_after(path, prefix);
    // A number the process does not have open answers -1, and the path is then treated like any
    // other.
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) return -1;
    return fd;
}

// n must not exceed kRandomLetters, the number of bytes drawn.
void random_letters(char* at, int n) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kRandomLetters];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: the time and the process still make the name unlikely to be taken.
        static unsigned long counter = 0;
        unsigned long mix = static_cast<unsigned long>(std::time(nullptr)) * 2654435761UL ^
                            static_cast<unsigned long>(::getpid()) << 16 ^ ++counter * 40503UL;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(mix >>= 5);
    }
    // sizeof counts the closing NUL, so the modulus is 62: a byte of 63 gives index 1, 'b'.
    for (int i = 0; i < n; ++i) at[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
}

std::string short_name_in(const std::string& folder) {
    std::string name = folder + "/" + kTempPrefix + std::string(kRandomLetters, 'X');
    random_letters(name.data() + name.size() - kRandomLetters, kRandomLetters);
    return name;
}

// mkostemp makes its file with mode 0600; this gives it the mode of an ordinary new file: with a
// mask of 022, 0666 becomes 0644. The mask can be read only by setting it, hence the second umask
// call.
void give_default_mode(int fd) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

}  // namespace

OutputPlace resolve_output(const char* path) {
    std::string at = path;
    for (int links = 0; links < kMostLinks; ++links) {
        if (const int fd = named_descriptor(at); fd >= 0) return {at, fd};
        struct stat st {};
        // A path that does not exist ends the walk too, so a dangling link resolves to the file it
        // names.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {at, -1};
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {path, -1};
        target.resize(static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: "/a/b" pointing to "c" becomes
        // "/a/c".
        at = target[0] == '/' ? target : folder_of(at) + "/" + target;
    }
    return {path, -1};  // a loop: opening it fails as the system says
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool sticky_protected(const std::string& path, const struct stat& file) {
    struct stat folder {};
    if (::stat(folder_of(path).c_str(), &folder) != 0 || !(folder.st_mode & S_ISVTX)) return false;
    const uid_t me = ::geteuid();
    return me != 0 && file.st_uid != me && folder.st_uid != me;
}

int create_short_named(const std::string& folder, std::string& name) {
    name = folder + "/" + kTempPrefix + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        name.clear();
        return -1;
    }
    give_default_mode(fd);
    return fd;
}

bool link_short_named(int fd, const std::string& folder, std::string& name) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
        name = short_name_in(folder);
        // linkat does not replace an existing file: a taken name fails with EEXIST and another is
        // drawn, while any other error ends the tries.
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

int create_nameless_temp(const std::string& beside) {
    if (!beside.empty()) {
        const int fd = ::open(beside.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
    }
    const char* env = std::getenv("TMPDIR");
    const std::string folder = env && env[0] == '/' ? env : "/tmp";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name;
    const int named = create_short_named(folder, name);
    // Where O_TMPFILE fails, a named file loses its name at once; its contents last until the
    // descriptor is closed.
    if (named >= 0) ::unlink(name.c_str());
    return named;
}

}  // namespace boardkit
