// The fuzz input as a file of its own, for readers that take a path or a
// descriptor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

// A descriptor of an unnamed file in memory holding the bytes, read from
// its start (also as /proc/self/fd/N); -1 when it cannot be made.
inline int memory_file(const char* name, const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}
