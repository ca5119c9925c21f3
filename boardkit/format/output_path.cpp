/*
 * Finds where an output's bytes really go, explains in words why one cannot be opened, and makes
 * the new files that stand in for it. The link walk in resolve_output comes first: the two
 * messages that start from a bare path run it and then judge the file it ends at, not the link.
 * The sticky-folder test has one core, which takes two statuses; the other forms fetch the
 * statuses and call it. The file makers share the short name pattern and hand the caller an open
 * descriptor to close.
 */
#include "boardkit/format/output_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <unistd.h>

namespace boardkit {

namespace {

constexpr int kMostLinks = 40;  // as the system follows them before ELOOP
constexpr char kTempPrefix[] = ".bk";
// Also the size of the byte buffer in random_letters, so no caller may ask it for more letters
// than this.
constexpr int kRandomLetters = 6;
constexpr int kNameTries = 100;

// "/dev/fd/" and the like, then the descriptor's digits only.
int descriptor_after(const std::string& path, const std::string& prefix) {
    // At least one digit and at most nine are taken, so the largest number, 999999999, still fits
    // an int.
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
    // A number that is not open in this process gives -1, and the path is then handled like any
    // other.
    int fd = -1;
    if (path == "/dev/stdin") fd = 0;
    else if (path == "/dev/stdout") fd = 1;
    else if (path == "/dev/stderr") fd = 2;
    for (const std::string& prefix :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
          "/proc/" + std::to_string(::getpid()) + "/fd/"})
        if (fd < 0) fd = descriptor_after(path, prefix);
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0) return -1;
    return fd;
}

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
    // The array's size counts its closing NUL, so one is taken off: a byte of 200 gives 200 % 62 =
    // 14, the letter 'o'.
    for (int i = 0; i < n; ++i) at[i] = kLetters[bytes[i] % (sizeof kLetters - 1)];
}

std::string short_name_in(const std::string& folder) {
    std::string name = folder + "/" + kTempPrefix + std::string(kRandomLetters, 'X');
    random_letters(name.data() + name.size() - kRandomLetters, kRandomLetters);
    return name;
}

// mkostemp makes a file that only its owner can use; this gives it the mode of an ordinarily
// created one, such as 0644 under a umask of 022. The mask can only be read by setting it, hence
// the second call that puts it back.
void give_default_mode(int fd) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
}

// Another user's link in a folder that anyone may write and only owners
// may rename in: the system refuses to follow it (protected symlinks).
bool guarded(const std::string& link, const struct stat& st) {
    struct stat folder {};
    if (::stat(folder_of(link).c_str(), &folder) != 0) return false;
    const bool open_sticky = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return open_sticky && st.st_uid != ::geteuid() && st.st_uid != folder.st_uid;
}

}  // namespace

// Follows the links one at a time rather than with realpath, so that a descriptor's name is
// noticed on the way and a final name that does not exist yet is still an answer.
OutputPlace resolve_output(const char* path) {
    OutputPlace place{path, -1, false, {}};
    std::string& at = place.path;
    for (int links = 0; links <= kMostLinks; ++links) {
        // Must come before the link test: /dev/stdout is itself a link, and following it would
        // lose the descriptor.
        if (const int fd = named_descriptor(at); fd >= 0) {
            place.descriptor = fd;
            return place;
        }
        struct stat st {};
        // A missing file ends the walk as well; its name is where the output will be created.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return place;
        // Forty links are followed; the pass after the last one only looks at what it led to, and
        // gives up if that is yet another link.
        if (links == kMostLinks) break;
        // Only the first such link is kept, for the message in cannot_open_output.
        if (place.guarded_link.empty() && guarded(at, st)) place.guarded_link = at;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        // A result that fills the whole buffer may have been cut short, so it is not used.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) break;
        target.resize(static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: /a/b pointing to c/d becomes
        // /a/c/d.
        at = target[0] == '/' ? target : folder_of(at) + "/" + target;
    }
    return {path, -1, true, {}};  // as the system says: too many levels of links
}

namespace {
std::string sticky_words(const std::string& shown, const std::string& file) {
    return "cannot replace " + shown + ": it is another user's file in a folder with the sticky bit (" +
           folder_of(file) + "), where only its owner may replace it, and it may not be written; "
           "write to another name, or ask its owner to remove it";
}
}  // namespace

std::string sticky_refusal(const std::string& path) {
    const OutputPlace place = resolve_output(path.c_str());
    struct stat st {}, folder {};
    if (place.descriptor >= 0 || ::stat(place.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::stat(folder_of(place.path).c_str(), &folder) != 0)
        return {};
    const std::string refusal = sticky_refusal(place.path, st, folder);
    // The test ran on the resolved file, but the message names the path as the caller gave it.
    return refusal.empty() ? refusal : sticky_words(path, place.path);
}

std::string sticky_refusal(const std::string& path, const struct stat& file, const struct stat& folder) {
    // A file that can be written needs no refusal, since it can be filled in place. AT_EACCESS
    // asks for the effective user, the one sticky_protected compares.
    if (!sticky_protected(folder, file) || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return {};
    return sticky_words(path, path);
}

// The error comes in as a value because the calls made here may change errno.
std::string cannot_open_output(const std::string& path, int error) {
    const OutputPlace place = resolve_output(path.c_str());
    struct stat st {};
    if (!place.guarded_link.empty() && ::stat(place.path.c_str(), &st) != 0)
        return "not writing through " + place.guarded_link + ": it is another user's link in a folder with the sticky bit (" +
               folder_of(place.guarded_link) + "), and it names no file; remove it, or write to another name";
    if (place.descriptor < 0 && ::stat(place.path.c_str(), &st) == 0 && sticky_protected(place.path, st))
        return sticky_words(path, place.path);
    return "cannot create " + path + ": " + std::strerror(error);
}

std::string folder_of(const std::string& path) {
    // "board" gives ".", "/board" gives "/", and "out/board" gives "out".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool sticky_protected(const std::string& path, const struct stat& file) {
    struct stat folder {};
    return ::stat(folder_of(path).c_str(), &folder) == 0 && sticky_protected(folder, file);
}

bool sticky_protected(const struct stat& folder, const struct stat& file) {
    if (!(folder.st_mode & S_ISVTX)) return false;
    const uid_t me = ::geteuid();
    // Root may rename over anyone's file, so it is never held back here.
    return me != 0 && file.st_uid != me && folder.st_uid != me;
}

int create_short_named(const std::string& folder, std::string& name) {
    // mkostemp writes its letters over the six X's in the caller's string, which then holds the
    // real name.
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
        // linkat never replaces an existing file, so a taken name fails with EEXIST and new
        // letters are tried; any other error would repeat, so it ends the loop. The flag makes it
        // link the open file behind the /proc entry, not the entry itself.
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

int create_nameless_temp(const std::string& beside, bool in_memory) {
    const char* env = std::getenv("TMPDIR");
    // A TMPDIR that is unset or not an absolute path becomes an empty entry and is skipped.
    for (const std::string& folder : {beside, std::string(env && env[0] == '/' ? env : ""), std::string("/tmp")}) {
        if (folder.empty()) continue;
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        std::string name;
        // Where O_TMPFILE fails, a named file is made instead, but not in the caller's own folder,
        // where no name may appear even briefly.
        const int named = folder == beside ? -1 : create_short_named(folder, name);
        // Once its name is removed, the file lives on only through the descriptor.
        if (named >= 0) {
            ::unlink(name.c_str());
            return named;
        }
    }
    // No folder takes one: an output is a few megabytes, held in memory.
    return in_memory ? ::memfd_create("boardkit-output", MFD_CLOEXEC) : -1;
}

}  // namespace boardkit
