// The few system calls through which the file layer changes the disk. A test replaces them to
// make a disk fill up or fail in the middle of a save, which a real file system rarely allows.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace platform::files {

struct SystemCalls {
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};

// The calls in use; the real ones unless a test has put others in.
SystemCalls& systemCalls();
// Puts the real calls back.
void useRealSystemCalls();

}  // namespace platform::files
