/*
 * Names the process that holds a device by reading /proc, without opening the device. Two sources
 * are used: the lock table, matched by file system and inode number, and the descriptors of the
 * running processes, matched by character device number. portHolder asks the lock table first and
 * scans descriptors only when that names nobody; lockHolder stops at the lock table. An empty
 * result means no holder could be named, which inUseText words as "another program".
 */
#include "platform/hosts/port_lock.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string commandOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::string described(pid_t pid) {
    const std::string name = commandOf(pid);
    // Without a readable name, as when the process has just ended, the text is only "process
    // 4242".
    return (name.empty() ? "process " : name + " (process ") + std::to_string(pid) + (name.empty() ? "" : ")");
}

bool isNumber(const char* text) {
    if (!*text) return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

// A process other than this one with a descriptor on the character device `rdev`.
pid_t openedBy(dev_t rdev) {
    DIR* proc = opendir("/proc");
    if (!proc) return -1;
    pid_t found = -1;
    const pid_t self = getpid();
    while (dirent* p = readdir(proc)) {
        if (!isNumber(p->d_name)) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(p->d_name));
        if (pid == self) continue;
        const std::string fds = std::string("/proc/") + p->d_name + "/fd";
        DIR* dir = opendir(fds.c_str());
        if (!dir) continue;  // another user's, or gone
        while (dirent* f = readdir(dir)) {
            struct stat st {};
            // The number test drops "." and ".."; stat then follows the descriptor's link to the
            // file it has open.
            if (!isNumber(f->d_name) || stat((fds + "/" + f->d_name).c_str(), &st) != 0) continue;
            // Comparing device numbers rather than paths also finds a port opened under another
            // name, such as a symbolic link.
            if (S_ISCHR(st.st_mode) && st.st_rdev == rdev) {
                found = pid;
                break;
            }
        }
        closedir(dir);
        if (found > 0) break;
    }
    closedir(proc);
    return found;
}

}  // namespace

pid_t flockHolder(const std::string& locks, dev_t fileSystem, ino_t inode) {
    // "1: FLOCK  ADVISORY  WRITE 4242 00:05:87 0 EOF"; a waiting request has "->" after its number.
    std::istringstream lines(locks);
    std::string line;
    char wanted[64];
    // Major and minor are hexadecimal with at least two digits, the inode decimal: 0, 5 and 87
    // give "00:05:87".
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(fileSystem), minor(fileSystem),
                  static_cast<unsigned long long>(inode));
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string number, kind, mode, access, pid, where;
        // In a waiting request the "->" lands in `kind`, so the line is skipped and only a holder
        // is returned.
        if (!(words >> number >> kind) || kind != "FLOCK") continue;
        if (!(words >> mode >> access >> pid >> where)) continue;
        if (where == wanted) return static_cast<pid_t>(std::atol(pid.c_str()));
    }
    return -1;
}

namespace {

pid_t lockerOf(const struct stat& st) {
    std::ifstream in("/proc/locks");
    std::ostringstream locks;
    locks << in.rdbuf();
    const pid_t locker = flockHolder(locks.str(), st.st_dev, st.st_ino);
    // This process's own lock counts as no holder.
    return locker > 0 && locker != getpid() ? locker : -1;
}

}  // namespace

std::string lockHolder(const std::string& device) {
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) return {};
    const pid_t locker = lockerOf(st);
    return locker > 0 ? described(locker) : std::string();
}

std::string portHolder(const std::string& device) {
    struct stat st {};
    if (stat(device.c_str(), &st) != 0) return {};
    if (const pid_t locker = lockerOf(st); locker > 0) return described(locker);
    // Only a character device has the number that openedBy compares.
    if (!S_ISCHR(st.st_mode)) return {};
    const pid_t user = openedBy(st.st_rdev);
    return user > 0 ? described(user) : std::string();
}

std::string inUseText(const std::string& device) {
    const std::string holder = portHolder(device);
    return device + " is in use by " + (holder.empty() ? "another program" : holder);
}

}  // namespace platform
