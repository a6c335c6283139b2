// The files named on the command line (--script, --signal) are read only when they are regular
// files: a FIFO would wait for a writer for ever, a device would never end.
#pragma once

#include <fstream>
#include <string>

namespace headless {

// The longest line a script may have: far beyond any real one.
inline constexpr size_t kLongestLine = 64 * 1024;

// Opens `path` for reading; throws std::runtime_error ("cannot read PATH: it is a FIFO", ...)
// when it is missing, unreadable or not a regular file (a symbolic link to one is followed).
std::ifstream openRegularFile(const std::string& path);

}  // namespace headless
