// The user's state folder, where the save of an ending goes when the station's own folder
// cannot take it (removed, read-only, full): $XDG_STATE_HOME/didah, by default
// ~/.local/state/didah. The file layer works in the current directory, so the program moves
// there for the save and back again for what the command line asked for (snapshots).
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/machine.h"

namespace platform {

namespace {

int stationFolder = -1;  // the folder the run works in, while the state folder is in use

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

// Makes every missing folder of `path` (absolute), private to the user as the state folder is.
bool makeFolders(const std::string& path, std::string* why) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            *why = "cannot make " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

std::string enterStateFolder(std::string* why) {
    std::string base;
    // A relative XDG_STATE_HOME is not to be used, as the base directory rules say.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') base = xdg;
    else if (const std::string home = homeFolder(); !home.empty() && home[0] == '/') base = home + "/.local/state";
    if (base.empty()) {
        *why = "no state folder: neither XDG_STATE_HOME nor HOME is set";
        return {};
    }
    const std::string folder = base + "/didah";
    if (!makeFolders(folder, why)) return {};
    if (stationFolder < 0) stationFolder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (stationFolder < 0) stationFolder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (::chdir(folder.c_str()) != 0) {
        *why = "cannot use " + folder + ": " + std::strerror(errno);
        return {};
    }
    return folder;
}

void leaveStateFolder() {
    if (stationFolder < 0) return;
    const int back = ::fchdir(stationFolder);
    (void)back;  // a folder removed under the run is still its folder by this descriptor
    ::close(stationFolder);
    stationFolder = -1;
}

}  // namespace platform
