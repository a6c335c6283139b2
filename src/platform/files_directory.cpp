// DIR of the program's directory, read from the disk and printed at the cursor.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <ctime>
#include <filesystem>

#include "platform/dir_listing.h"
#include "platform/machine.h"

namespace platform {

namespace {

// Regular files of the current directory; hidden names (the temporaries of a file being
// replaced among them) are left out, as DOS hid its hidden files.
std::vector<DirectoryEntry> readDirectory() {
    std::vector<DirectoryEntry> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        struct stat st;
        if (name.empty() || name[0] == '.' || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        DirectoryEntry e;
        e.name = name;
        e.size = static_cast<uint64_t>(st.st_size);
        std::tm local{};
        time_t mtime = st.st_mtime;
        if (::localtime_r(&mtime, &local)) {
            e.year = local.tm_year + 1900;
            e.month = local.tm_mon + 1;
            e.day = local.tm_mday;
            e.hour = local.tm_hour;
            e.minute = local.tm_min;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

uint64_t freeBytes() {
    struct statvfs vfs;
    if (::statvfs(".", &vfs) != 0) return 0;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace

void listDirectory(std::string_view pattern) {
    for (const std::string& line : directoryListing(pattern, readDirectory(), freeBytes()))
        printLine(line);
}

}  // namespace platform
