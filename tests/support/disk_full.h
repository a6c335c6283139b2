// A disk that fills up in the middle of a save: the file layer's write takes so many more bytes,
// then fails with the error given. Header only, so the fuzz targets can use it too.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/files_system_calls.h"

namespace testsupport::diskFull {

inline size_t bytesLeft = 0;
inline int error = ENOSPC;

inline ssize_t writeUntilFull(int fd, const void* data, size_t size) {
    if (bytesLeft == 0) {
        errno = error;
        return -1;
    }
    const size_t n = std::min(size, bytesLeft);
    bytesLeft -= n;
    return ::write(fd, data, n);
}

// From now on the file layer writes `bytes` more bytes and then fails with `why`, until
// platform::files::useRealSystemCalls().
inline void fillAfter(size_t bytes, int why = ENOSPC) {
    bytesLeft = bytes;
    error = why;
    platform::files::systemCalls().write = writeUntilFull;
}

}  // namespace testsupport::diskFull
