/*
 * Turns a folder name into the process's working directory, creating it first when it is missing.
 * enterStationFolder expands a leading tilde, looks at the path, and makes the folders and example
 * files when nothing is there; an existing folder is entered as it is. The helpers report failure
 * by returning false with a sentence in *why, and the first failure ends the sequence before the
 * directory is changed.
 */
#include "launcher/station_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "launcher/builtin_files.h"

namespace launcher {

namespace {

std::string reason(int error) { return std::strerror(error); }

// mkdir -p: each missing folder of the path, from the top.
bool makeFolders(const std::string& path, std::string* why) {
    // The search starts at 1 so that the slash of an absolute path is not taken for an empty part:
    // "/a/b" makes "/a", then "/a/b".
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        // EEXIST is the normal answer for parents already there, and for a path with a trailing
        // slash, whose last folder comes up twice.
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            *why = "cannot make " + part + ": " + reason(errno);
            return false;
        }
        if (at == std::string::npos) return true;
    }
}

// A new file only: an example never replaces what the operator wrote.
bool writeNew(const std::string& path, std::string_view bytes, std::string* why) {
    // O_EXCL makes the test and the creation one step, so a file already there is left untouched
    // and counts as success.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return true;
        *why = "cannot write " + path + ": " + reason(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write may be interrupted or take part of the bytes; the loop goes on from `done`.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *why = "cannot write " + path + ": " + reason(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Some file systems report a failed write at close, so its result counts too.
    if (::close(fd) != 0) {
        *why = "cannot write " + path + ": " + reason(errno);
        return false;
    }
    return true;
}

}  // namespace

std::string expandHome(const std::string& folder) {
    // "~/radio" becomes $HOME plus "/radio"; a form such as "~name" comes back unchanged, as does
    // any path when HOME is unset or empty.
    if (folder != "~" && folder.rfind("~/", 0) != 0) return folder;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return folder;
    return std::string(home) + folder.substr(1);
}

bool enterStationFolder(const std::string& given, bool* made, std::string* why) {
    const std::string folder = expandHome(given);
    *made = false;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        // A path that cannot be examined for another reason, such as missing permission, must not
        // be treated as a first start.
        if (errno != ENOENT) {
            *why = folder + ": " + reason(errno);
            return false;
        }
        if (!makeFolders(folder, why)) return false;
        *made = true;
        for (const auto& [name, bytes] : exampleFiles())
            if (!writeNew(folder + "/" + std::string(name), bytes, why)) return false;
    } else if (!S_ISDIR(st.st_mode)) {
        *why = folder + " is not a folder";
        return false;
    }
    if (::chdir(folder.c_str()) != 0) {
        *why = "cannot work in " + folder + ": " + reason(errno);
        return false;
    }
    return true;
}

}  // namespace launcher
