/*
 * Gives the demonstration a temporary working folder, deletes it afterwards, and turns a text
 * snapshot into plain lines. The path enterDemoFolder returns is what removeDemoFolder takes.
 */
#include "launcher/demo.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace launcher {

std::string enterDemoFolder(std::string* why) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/didah-demo-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer ending in a null
    // byte.
    std::vector<char> path(pattern.begin(), pattern.end());
    path.push_back('\0');
    if (!::mkdtemp(path.data())) {
        *why = "cannot make a folder for the demonstration in " + pattern + ": " + std::strerror(errno);
        return {};
    }
    const std::string folder = path.data();
    if (::chdir(folder.c_str()) != 0) {
        *why = "cannot work in " + folder + ": " + std::strerror(errno);
        ::rmdir(folder.c_str());
        return {};
    }
    return folder;
}

// Does not descend into subfolders, and rmdir removes the folder only once it is empty.
void removeDemoFolder(const std::string& folder) {
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
        }
        ::closedir(d);
    }
    ::rmdir(folder.c_str());
}

std::string screenText(const std::string& snapshot) {
    std::istringstream in(snapshot);
    std::string line, out;
    std::getline(in, line);  // "mode ... cursor ..."
    for (int row = 0; row < 25 && std::getline(in, line); ++row) {
        // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0: the whole row is
        // erased, but its line break is still written.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + "\n";
    }
    return out;
}

}  // namespace launcher
