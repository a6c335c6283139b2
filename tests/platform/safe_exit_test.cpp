// The last word on the outputs: what the release does to each kind of line, and, in child
// processes, that every way the process can end (termination signals, a crash, std::terminate,
// exit) releases the key, drops PTT and clears break first. The lines' ioctls go to a pipe, so
// the test reads what a dying process did.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/ppdev.h>
#include <pty.h>
#include <termios.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/hosts/tty_serial_host.h"
#include "platform/safe_exit.h"
#include "platform/tty_fake_kernel.h"

namespace se = platform::safe_exit;

namespace {

struct Record {
    int fd;
    unsigned long request;
    int value;
    bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << "{fd " << r.fd << ", request " << std::hex << r.request << std::dec << ", " << r.value << "}";
}

int recordPipe = -1;

// Each ioctl the release makes becomes one record on the pipe: write() is all it does.
int recordIoctl(int fd, unsigned long request, void* arg) {
    Record r{fd, request, 0};
    if (request == TIOCMBIS || request == TIOCMBIC) r.value = *static_cast<int*>(arg);
    if (request == PPWDATA) r.value = *static_cast<unsigned char*>(arg);
    ssize_t written = write(recordPipe, &r, sizeof r);
    (void)written;
    return 0;
}

// What the process said about itself before it ended (a record with fd -1).
Record note(int what, int value) { return {-1, static_cast<unsigned long>(what), value}; }
void say(int what, int value) {
    Record r = note(what, value);
    ssize_t written = write(recordPipe, &r, sizeof r);
    (void)written;
}

constexpr int serialFd = 7, parallelFd = 9;
const Record dtrOn{serialFd, TIOCMBIS, TIOCM_DTR}, breakOff{serialFd, TIOCCBRK, 0},
    rtsOff{serialFd, TIOCMBIC, TIOCM_RTS};

// A station keyed with PTT on: DTR off and RTS on, pins 2 low and 3 high.
void keyedStation() {
    se::noteModemControlDriven(se::addSerialLine(serialFd, recordIoctl));
    se::noteParallelData(se::addParallelLine(parallelFd, recordIoctl), 0x02);
}
const std::vector<Record> keyedRelease = {dtrOn, breakOff, rtsOff, {parallelFd, PPWDATA, 0x01}};

struct Ending {
    std::vector<Record> records;
    int status = 0;
};

// Runs `body` in a child process with the handlers installed (after `started`, the state the
// process was started in); what its lines were told, and how it ended.
Ending inChild(const std::function<void()>& body, const std::function<void()>& started = [] {}) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        recordPipe = fds[1];
        started();
        se::install();
        body();
        _exit(0);
    }
    close(fds[1]);
    Ending e;
    Record r{};
    while (read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) e.records.push_back(r);
    close(fds[0]);
    waitpid(pid, &e.status, 0);
    return e;
}

std::vector<Record> firstOf(const std::vector<Record>& all, size_t n) {
    return {all.begin(), all.begin() + static_cast<long>(std::min(n, all.size()))};
}

std::vector<Record> releasedInProcess(const std::function<void()>& lines) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK) != 0) throw std::runtime_error("pipe");
    recordPipe = fds[1];
    lines();
    se::releaseLines();
    std::vector<Record> out;
    Record r{};
    while (read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) out.push_back(r);
    close(fds[0]);
    close(fds[1]);
    return out;
}

}  // namespace

TEST(SafeExit, TheReleaseOfEachKindOfLine) {
    struct Case {
        const char* line;
        std::function<void(std::vector<int>&)> add;
        std::vector<Record> expected;
    };
    const Case cases[] = {
        {"serial port the program keyed", [](std::vector<int>& s) {
             s.push_back(se::addSerialLine(serialFd, recordIoctl));
             se::noteModemControlDriven(s.back());
         }, {dtrOn, breakOff, rtsOff}},
        // DTR stays as the open left it: only the program's own key-up raises it.
        {"serial port never driven", [](std::vector<int>& s) { s.push_back(se::addSerialLine(serialFd, recordIoctl)); },
         {breakOff, rtsOff}},
        {"parallel port with other pins set", [](std::vector<int>& s) {
             s.push_back(se::addParallelLine(parallelFd, recordIoctl));
             se::noteParallelData(s.back(), 0xF6);
         }, {{parallelFd, PPWDATA, 0xF5}}},
        {"parallel port never written", [](std::vector<int>& s) { s.push_back(se::addParallelLine(parallelFd, recordIoctl)); },
         {}},
        // Lines wired the other way round go to their own key-up and PTT-off levels.
        {"serial port with DTR, RTS and TXD inverted", [](std::vector<int>& s) {
             s.push_back(se::addSerialLine(serialFd, recordIoctl));
             se::setInverted(s.back(), se::invertDtr | se::invertRts | se::invertTxd);
         }, {{serialFd, TIOCMBIC, TIOCM_DTR}, {serialFd, TIOCSBRK, 0}, {serialFd, TIOCMBIS, TIOCM_RTS}}},
        {"serial port with RTS inverted", [](std::vector<int>& s) {
             s.push_back(se::addSerialLine(serialFd, recordIoctl));
             se::noteModemControlDriven(s.back());
             se::setInverted(s.back(), se::invertRts);
         }, {dtrOn, breakOff, {serialFd, TIOCMBIS, TIOCM_RTS}}},
        {"parallel port with pin 2 inverted", [](std::vector<int>& s) {
             s.push_back(se::addParallelLine(parallelFd, recordIoctl));
             se::setInverted(s.back(), 0x01);
             se::noteParallelData(s.back(), 0xF3);
         }, {{parallelFd, PPWDATA, 0xF0}}},
        {"parallel port with pins 2 and 3 inverted", [](std::vector<int>& s) {
             s.push_back(se::addParallelLine(parallelFd, recordIoctl));
             se::setInverted(s.back(), 0x03);
             se::noteParallelData(s.back(), 0x01);
         }, {{parallelFd, PPWDATA, 0x02}}},
        {"line taken off the list before its descriptor closed", [](std::vector<int>&) {
             const int slot = se::addSerialLine(serialFd, recordIoctl);
             se::noteModemControlDriven(slot);
             se::removeLine(slot);
         }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<int> slots;
        EXPECT_EQ(releasedInProcess([&] { c.add(slots); }), c.expected);
        for (int slot : slots) se::removeLine(slot);
    }
}

TEST(SafeExit, ATerminationSignalReleasesAtOnceAndTheRunEndsInOrder) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const Ending e = inChild([sig] {
            keyedStation();
            raise(sig);
            // Still running: the run notices at its next poll and ends as it always does.
            say(se::pendingTermination(), se::linesFrozen());
            _exit(se::finish(0));
        });
        std::vector<Record> expected = keyedRelease;
        expected.push_back(note(sig, 1));
        EXPECT_EQ(e.records, expected);
        EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
    }
}

TEST(SafeExit, AfterTheSignalAHostLeavesItsLinesAsTheReleaseSetThem) {
    const Ending e = inChild([] {
        auto kernel = std::make_shared<ttytest::FakeTtyKernel>();
        kernel->defaultAttributes();
        platform::TtySerialHost host("COM1", "/dev/ttyS0", kernel);
        host.setModemControl(false, true);  // key down, PTT on
        host.setBreak(true);
        raise(SIGTERM);
        // What the program still writes on its way out does not key the transmitter again.
        host.setModemControl(false, true);
        host.setBreak(true);
        say(kernel->dtr() * 4 + kernel->rts() * 2 + kernel->inBreak(), 0);
        _exit(0);
    });
    ASSERT_FALSE(e.records.empty());
    EXPECT_EQ(e.records.back(), note(4, 0)) << "DTR on, RTS off, no break";
}

TEST(SafeExit, ACrashReleasesTheLinesAndTheProcessStillDiesOfIt) {
    struct Case {
        const char* crash;
        void (*crashNow)();
        int dies;
    };
    const Case cases[] = {
        {"SIGSEGV", [] { raise(SIGSEGV); }, SIGSEGV},
        {"abort", [] { std::abort(); }, SIGABRT},
        {"std::terminate", [] { std::terminate(); }, SIGABRT},
        {"exception out of noexcept", [] {
             auto thrower = []() noexcept(false) { throw std::logic_error("broken"); };
             [&]() noexcept { thrower(); }();
         }, SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crash);
        const Ending e = inChild([&c] {
            keyedStation();
            c.crashNow();
            say(0, 0);  // never reached
        });
        EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == c.dies) << e.status;
        // std::terminate releases, then aborts, which releases again: the first four say it all.
        EXPECT_EQ(firstOf(e.records, keyedRelease.size()), keyedRelease);
        for (const Record& r : e.records) EXPECT_NE(r.fd, -1) << "the process went on after the crash";
    }
}

TEST(SafeExit, EveryOtherFatalSignalReleasesTheLinesAndTheProcessDiesOfIt) {
    const int fatal[] = {SIGQUIT, SIGBUS,  SIGFPE,    SIGILL,  SIGSYS, SIGTRAP,   SIGXCPU,  SIGXFSZ,  SIGUSR1,
                         SIGUSR2, SIGPROF, SIGVTALRM, SIGPOLL, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMAX, SIGALRM};
    for (int sig : fatal) {
        SCOPED_TRACE(strsignal(sig));
        const Ending e = inChild([sig] {
            keyedStation();
            raise(sig);
            say(0, 0);  // never reached
        });
        EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == sig) << e.status;
        EXPECT_EQ(firstOf(e.records, keyedRelease.size()), keyedRelease);
        for (const Record& r : e.records) EXPECT_NE(r.fd, -1) << "the process went on after the signal";
    }
}

TEST(SafeExit, ASignalIgnoredAtTheStartStaysIgnored) {
    const Ending e = inChild(
        [] {
            keyedStation();
            raise(SIGUSR1);
            raise(SIGQUIT);
            say(1, 0);
            _exit(0);
        },
        [] {
            signal(SIGUSR1, SIG_IGN);
            signal(SIGQUIT, SIG_IGN);
        });
    EXPECT_EQ(e.records, std::vector<Record>{note(1, 0)}) << "nothing released, the process went on";
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
}

TEST(SafeExit, AWriteToAClosedPipeFailsAndTheProcessGoesOn) {
    const Ending e = inChild([] {
        keyedStation();
        int fds[2];
        if (pipe(fds) != 0) _exit(9);
        close(fds[0]);
        const ssize_t n = write(fds[1], "x", 1);
        say(static_cast<int>(n), errno);
        _exit(0);
    });
    EXPECT_EQ(e.records, std::vector<Record>{note(-1, EPIPE)}) << "no release, no death: an error like any other";
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
}

TEST(SafeExit, ASecondSignalLaterEndsTheProcessAtOnce) {
    const Ending e = inChild([] {
        keyedStation();
        raise(SIGTERM);
        usleep(2 * se::repeatWindowNs / 1000);
        raise(SIGTERM);
        say(0, 0);  // never reached
    });
    EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == SIGTERM) << e.status;
    EXPECT_EQ(firstOf(e.records, keyedRelease.size()), keyedRelease);
    EXPECT_NE(e.records.back().fd, -1);
}

// A terminal that closes sends SIGHUP twice, a shutdown SIGTERM and SIGHUP together: one ending.
TEST(SafeExit, SignalsComingTogetherAreOneEnding) {
    const std::pair<int, int> pairs[] = {{SIGHUP, SIGHUP}, {SIGTERM, SIGHUP}, {SIGINT, SIGINT}};
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(std::string(strsignal(first)) + ", " + strsignal(second));
        const Ending e = inChild([first, second] {
            keyedStation();
            raise(first);
            usleep(1000);
            raise(second);
            say(se::pendingTermination(), 0);
            _exit(se::finish(0));
        });
        EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
        ASSERT_FALSE(e.records.empty());
        EXPECT_EQ(e.records.back(), note(first, 0)) << "the ending the first signal asked for";
    }
}

TEST(SafeExit, ARunThatNeverEndsAfterTheSignalIsEndedByTheDeadline) {
    const Ending e = inChild([] {
        keyedStation();
        raise(SIGINT);
        for (;;) pause();  // stuck: no poll ever comes
    });
    EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == SIGINT) << e.status;
    std::vector<Record> twice = keyedRelease;
    twice.insert(twice.end(), keyedRelease.begin(), keyedRelease.end());
    twice.push_back({serialFd, TIOCNXCL, 0});
    EXPECT_EQ(e.records, twice) << "released at the signal and again at the deadline, the port then given back";
}

TEST(SafeExit, ExitFromAnywhereReleasesTheLines) {
    const Ending e = inChild([] {
        keyedStation();
        std::exit(3);
    });
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 3) << e.status;
    EXPECT_EQ(e.records, keyedRelease);
}

namespace {

// Waits until `holds` is true of the pty's settings, for a generous time.
template <class F>
bool eventually(F holds) {
    for (int i = 0; i < 500; ++i) {
        if (holds()) return true;
        usleep(10'000);
    }
    return holds();
}

}  // namespace

TEST(SafeExit, TheWatchdogPutsTheSettingsBackWhenTheProgramIsKilledOutright) {
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios found{};
    ASSERT_EQ(tcgetattr(slave, &found), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t program = fork();
    if (program == 0) {
        // The program: its port listed with the system's calls, set up raw, then watched.
        close(ready[0]);
        const int fd = open(name, O_RDWR | O_NOCTTY);
        const int slot = se::addSerialLine(fd, se::systemIoctl);
        se::setOriginalSettings(slot, found, se::systemSetAttributes);
        termios raw = found;
        cfmakeraw(&raw);
        raw.c_cflag |= CLOCAL | HUPCL;
        tcsetattr(fd, TCSANOW, &raw);
        ioctl(fd, TIOCEXCL);
        const int watchdog = se::startWatchdog() ? se::watchdogPid() : -1;
        (void)!write(ready[1], &watchdog, sizeof watchdog);
        for (;;) pause();
    }
    close(ready[1]);
    int watchdog = -1;
    ASSERT_EQ(read(ready[0], &watchdog, sizeof watchdog), static_cast<ssize_t>(sizeof watchdog));
    close(ready[0]);
    ASSERT_GT(watchdog, 0) << "no watchdog started";
    termios during{};
    ASSERT_EQ(tcgetattr(slave, &during), 0);
    EXPECT_FALSE(during.c_lflag & ECHO) << "the program set the line up";

    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    termios after{};
    EXPECT_TRUE(eventually([&] { return tcgetattr(slave, &after) == 0 && after.c_lflag == found.c_lflag; }))
        << "the settings were not put back";
    EXPECT_EQ(after.c_cflag, found.c_cflag);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    int exclusive = 1;
    ASSERT_EQ(ioctl(slave, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the port is open to others again";
    // Its work done, the watchdog is gone (or a zombie waiting for init).
    EXPECT_TRUE(eventually([&] {
        char state = 0;
        FILE* f = fopen(("/proc/" + std::to_string(watchdog) + "/stat").c_str(), "r");
        if (!f) return true;
        const int got = fscanf(f, "%*d %*s %c", &state);
        fclose(f);
        return got == 1 && state == 'Z';
    }));
    close(slave);
    close(master);
}

TEST(SafeExit, AWatchdogLetsGoOfADeviceItsProgramClosesAndLeavesWithTheLast) {
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios found{};
    ASSERT_EQ(tcgetattr(slave, &found), 0);
    const Ending e = inChild([&] {
        const int fd = open(name, O_RDWR | O_NOCTTY);
        const int slot = se::addSerialLine(fd, se::systemIoctl);
        se::setOriginalSettings(slot, found, se::systemSetAttributes);
        if (!se::startWatchdog()) _exit(5);
        const pid_t watchdog = se::watchdogPid();
        se::removeLine(slot);
        // Gone with the last device, and reaped: no process of that number is left.
        say(se::watchdogPid(), kill(watchdog, 0) == -1 && errno == ESRCH);
        // What the program does with its device from now on is its own: nobody restores it.
        termios raw = found;
        cfmakeraw(&raw);
        tcsetattr(fd, TCSANOW, &raw);
        _exit(0);
    });
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << e.status;
    EXPECT_EQ(e.records, std::vector<Record>{note(-1, 1)});
    termios after{};
    usleep(50'000);
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_NE(after.c_lflag, found.c_lflag) << "something restored a device its program had let go of";
    close(slave);
    close(master);
}

TEST(SafeExit, NoWatchdogWithoutALineOnTheSystemsOwnCalls) {
    const Ending e = inChild([] {
        keyedStation();  // lines on the test's recording calls
        say(se::startWatchdog(), se::watchdogPid());
        _exit(0);
    });
    EXPECT_EQ(e.records, std::vector<Record>{note(0, -1)});
}
