// The fuzz input as a file of its own, for readers that take a path or a
// descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

// Writes the bytes over the whole of the file `fd` from its start, and cuts
// it to them; false when a write fails.
inline bool write_over(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

// A descriptor of an unnamed file in memory holding the bytes, read from
// its start (also as /proc/self/fd/N); -1 when it cannot be made.
inline int memory_file(const char* name, const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (!write_over(fd, data, size)) {
        ::close(fd);
        return -1;
    }
    return fd;
}
