// What writing an output alone costs: the bytes of FILE written in 256 KB
// blocks into a new file beside OUT, which is then renamed over OUT, as the
// boardkit command writes its outputs. Timed against xxd by bench/goals, it
// shows the least time any program writing the same output safely can take
// on this machine and file system.
//   write_floor FILE OUT
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kBlock = 256 * 1024;

int fail(const char* what) {
    std::perror(what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: write_floor FILE OUT\n", stderr);
        return 2;
    }
    const int in = open(argv[1], O_RDONLY);
    if (in < 0) return fail(argv[1]);
    struct stat st {};
    if (fstat(in, &st) != 0) return fail(argv[1]);
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // The bytes read from the page cache, as a program holds its output in
    // memory that is already there.
    const char* bytes = size == 0 ? nullptr
                                  : static_cast<const char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0));
    if (size != 0 && bytes == MAP_FAILED) return fail(argv[1]);
    const std::string out = argv[2];
    const std::string::size_type slash = out.rfind('/');
    const std::string staged = (slash == std::string::npos ? std::string() : out.substr(0, slash + 1)) + ".write_floor";
    const int fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return fail(staged.c_str());
    for (std::size_t at = 0; at < size; at += kBlock) {
        const std::size_t n = size - at < kBlock ? size - at : kBlock;
        if (write(fd, bytes + at, n) != static_cast<ssize_t>(n)) return fail(staged.c_str());
    }
    if (close(fd) != 0) return fail(staged.c_str());
    if (rename(staged.c_str(), out.c_str()) != 0) return fail(out.c_str());
    return 0;
}
