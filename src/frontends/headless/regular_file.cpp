/*
 * Turns a path into an open input stream, or into an exception whose text names the path and the
 * reason. The file's type is checked with stat before it is opened, because merely opening a FIFO
 * for reading can block.
 */
#include "frontends/headless/regular_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace headless {

std::ifstream openRegularFile(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) {
        const char* kind = S_ISDIR(st.st_mode)                           ? "it is a directory"
                           : S_ISFIFO(st.st_mode)                        ? "it is a FIFO"
                           : S_ISSOCK(st.st_mode)                        ? "it is a socket"
                           : (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) ? "it is a device"
                                                                          : "it is not a regular file";
        throw std::runtime_error("cannot read " + path + ": " + kind);
    }
    std::ifstream in(path, std::ios::binary);
    // stat needs no read permission on the file itself, so a file the user may not read passes the
    // checks above and is caught here.
    if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    return in;
}

}  // namespace headless
