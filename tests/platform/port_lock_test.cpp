// Who holds a port: the lock's owner as /proc/locks gives it, or else a process that has the
// device open; and the two hosts leaving a port alone when another station has locked it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/hosts/host_factory.h"
#include "platform/hosts/port_lock.h"
#include "support/test_support.h"

namespace {

// A child process that holds `path` open, locked when `lock` says so, until it is killed.
class Holder {
public:
    // The child sends one byte once it has the file open and, if asked, locked. The constructor
    // waits for that byte, so the caller can look for the holder straight away.
    Holder(const std::string& path, bool lock) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child opens the path itself, so the lock is taken under its own process id.
            // O_NOCTTY keeps a terminal from becoming its controlling terminal.
            const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (fd < 0 || (lock && flock(fd, LOCK_EX) != 0)) _exit(1);
            (void)!write(ready[1], "x", 1);
            // The child must never return into the test program, so it sleeps here until it is
            // killed.
            for (;;) pause();
        }
        char c;
        (void)!read(ready[0], &c, 1);
        close(ready[0]);
        close(ready[1]);
    }
    ~Holder() {
        kill(pid_, SIGKILL);
        // Waiting for the child means that its descriptor and lock are gone when the destructor
        // returns; the "nobody holds it" check depends on that.
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A forked child that runs no other program keeps its parent's process name, so the test's own
// name is also the one expected for a Holder.
std::string self() {
    std::string name;
    FILE* f = fopen("/proc/self/comm", "r");
    char buf[64] = {};
    if (f && fgets(buf, sizeof buf, f)) name = buf;
    if (f) fclose(f);
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

}  // namespace

TEST(PortLock, TheLocksOwnerIsReadFromProcLocks) {
    const std::string locks =
        "1: POSIX  ADVISORY  WRITE 111 00:05:87 0 EOF\n"
        "2: FLOCK  ADVISORY  WRITE 4242 00:05:87 0 EOF\n"
        "2: -> FLOCK  ADVISORY  WRITE 5151 00:05:87 0 EOF\n"
        "3: FLOCK  ADVISORY  WRITE 77 fd:01:87 0 EOF\n";
    struct Case {
        dev_t fs;
        ino_t inode;
        pid_t holder;
    };
    // The device numbers in the list are hexadecimal: fd:01 is makedev(0xfd, 1). For 00:05:87 the
    // POSIX entry 111 and the waiting entry 5151 are passed over, which leaves 4242. Another inode
    // or file system matches nothing and gives -1.
    for (const Case& c : {Case{makedev(0, 5), 87, 4242}, Case{makedev(0xfd, 1), 87, 77}, Case{makedev(0, 5), 88, -1},
                          Case{makedev(0, 6), 87, -1}}) {
        SCOPED_TRACE(testing::Message() << major(c.fs) << ":" << minor(c.fs) << ":" << c.inode);
        EXPECT_EQ(platform::flockHolder(locks, c.fs, c.inode), c.holder);
    }
}

TEST(PortLock, TheHolderIsNamedByItsLockOrByItsOpenDevice) {
    testsupport::TempDir dir;
    dir.write("port", "");
    {
        Holder locked(dir.path() + "/port", true);
        EXPECT_EQ(platform::portHolder(dir.path() + "/port"), self() + " (process " + std::to_string(locked.pid()) + ")");
    }
    EXPECT_EQ(platform::portHolder(dir.path() + "/port"), "") << "nobody holds it";

    // A character device held open without a lock (a program that takes no lock).
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The test gives up its own slave descriptor, so that the Holder is the process found with the
    // device open.
    close(slave);
    {
        Holder open(name, false);
        EXPECT_EQ(platform::portHolder(name), self() + " (process " + std::to_string(open.pid()) + ")");
        EXPECT_EQ(platform::inUseText(name), std::string(name) + " is in use by " + self() + " (process " +
                                                 std::to_string(open.pid()) + ")");
    }
    close(master);
}

TEST(PortLock, ASecondStationOnALockedPortSaysWhoHasItAndStaysUnconnected) {
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    {
        // The lock is in place before the connection is tried, so the attempt meets a port already
        // taken. The captured text is compared whole, which also rules out any further message.
        Holder station(name, true);
        testing::internal::CaptureStderr();
        auto host = platform::connectSerialHost("COM1", "--com1", name);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, "didah: COM1 (0x3F8) is not connected: " + std::string(name) + " is in use by " + self() +
                            " (process " + std::to_string(station.pid()) + ")\n");
    }
    close(master);
}
