#include "platform/safe_exit.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>

#include "platform/files_in_flight.h"

namespace platform::safe_exit {

namespace {

enum Kind : int { freeSlot = 0, claimedSlot, serialLine, parallelLine };

struct Slot {
    std::atomic<int> kind{freeSlot};
    std::atomic<int> fd{-1};
    std::atomic<Ioctl> ioctl{nullptr};
    std::atomic<bool> modemDriven{false};
    std::atomic<int> parallelData{-1};  // -1: never written; the levels on the pins
    std::atomic<int> inverted{0};
    // Written once, before `restore` is set, and read only after it.
    termios original{};
    std::atomic<SetAttributes> restore{nullptr};
};

// Four ports and room to spare; everything here is lock-free, so the handlers may read it, and
// address-free, so that once the watchdog runs the table can live in memory it shares with it.
constexpr int slotCount = 8;
std::array<Slot, slotCount> ownSlots;
std::atomic<Slot*> table{ownSlots.data()};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<Ioctl>::is_always_lock_free &&
              std::atomic<SetAttributes>::is_always_lock_free && std::atomic<Slot*>::is_always_lock_free);

Slot& slotNumber(int i) { return table.load()[i]; }

std::atomic<bool> frozen{false};
std::atomic<int> pending{0};
std::atomic<int64_t> pendingSinceNs{0};
std::atomic<bool> saveOver{false};
std::terminate_handler previousTerminate = nullptr;

int addLine(int fd, Ioctl ioctl, Kind kind) {
    for (int i = 0; i < slotCount; ++i) {
        int expected = freeSlot;
        Slot& s = slotNumber(i);
        if (!s.kind.compare_exchange_strong(expected, claimedSlot)) continue;
        s.modemDriven = false;
        s.parallelData = -1;
        s.inverted = 0;
        s.restore = nullptr;
        s.ioctl = ioctl;
        s.fd = fd;
        s.kind = kind;
        return i;
    }
    return -1;
}

Slot* slotAt(int slot) {
    if (slot < 0 || slot >= slotCount) return nullptr;
    return &slotNumber(slot);
}

// ---- the watchdog, as the program sees it
struct Watchdog {
    pid_t pid = -1;
    int socket = -1;                        // the program's end
    std::array<bool, slotCount> watched{};  // slots whose devices it holds
};
Watchdog watchdog;

// Messages to the watchdog: a slot to let go of, answered with one byte once it has.
using Message = int8_t;
// The pacing thread's real-time priority (time_base.cpp), for the watchdog's one wake-up.
constexpr int watchdogPriority = 10;

[[noreturn]] void dieOf(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);  // a signal whose default is not to end the process
}

const char* nameOf(int sig) {
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

void append(char* out, size_t size, size_t& used, const char* text) {
    while (*text && used + 1 < size) out[used++] = *text++;
    out[used] = '\0';
}

// The ending cannot wait for the save: what the save had not finished is taken back, standard
// error says which files were saved and which not, and the process dies of the signal.
[[noreturn]] void endAtOnce(int sig, const char* why) {
    releaseLines();
    frozen = true;
    restoreLines();
    inflight::takeBack();
    static char line[4096];
    static char files[3500];
    size_t used = 0;
    append(line, sizeof line, used, "didah: ");
    append(line, sizeof line, used, nameOf(sig));
    append(line, sizeof line, used, why);
    append(line, sizeof line, used, "; ended at once");
    if (inflight::describe(files, sizeof files)) {
        append(line, sizeof line, used, ": ");
        append(line, sizeof line, used, files);
    } else if (!saveOver) {
        append(line, sizeof line, used, ": what the logs held NOT saved");
    }
    append(line, sizeof line, used, "\n");
    const ssize_t said = ::write(STDERR_FILENO, line, used);
    (void)said;  // a standard error that is gone changes nothing
    dieOf(sig);
}

extern "C" void onTermination(int sig) {
    const int savedErrno = errno;
    releaseLines();
    frozen = true;
    const int64_t now = inflight::monotonicNs();
    int expected = 0;
    if (!pending.compare_exchange_strong(expected, sig)) {
        // A terminal that closes sends its hang-up twice, a shutdown may send two signals
        // together: they are the one ending. Asked again later, the operator does not want to
        // wait for it.
        if (now - pendingSinceNs.load() < repeatWindowNs) {
            errno = savedErrno;
            return;
        }
        endAtOnce(sig, " again");
    }
    pendingSinceNs = now;
    // The run ends at its next poll; should it be stuck, the alarm ends it anyway.
    alarm(orderlyEndSeconds);
    errno = savedErrno;
}

extern "C" void onOrderlyEndOverdue(int) {
    const int savedErrno = errno;
    // A save still under way on a slow disk, or one whose disk calls keep coming back, is waited
    // for; a run that has stopped moving is not.
    if (const unsigned wait = inflight::secondsToWait(inflight::monotonicNs()); wait != 0) {
        alarm(wait);
        errno = savedErrno;
        return;
    }
    const int sig = pending.load();
    if (sig == 0) {
        // A stray alarm, no ending under way: a fatal signal like the others.
        releaseLines();
        frozen = true;
        restoreLines();
        dieOf(SIGALRM);
    }
    endAtOnce(sig, ": the ending took too long");
}

extern "C" void onCrash(int sig) {
    releaseLines();
    frozen = true;
    restoreLines();
    dieOf(sig);
}

void onTerminate() {
    releaseLines();
    frozen = true;
    restoreLines();
    if (previousTerminate) previousTerminate();  // says what was thrown, then aborts
    std::abort();
}

void releaseAtExit() { releaseLines(); }

// Every signal whose default action ends the process, beside the three that ask the run to end:
// the crashes and core dumps, the resource limits, and those nobody here sends (a stray kill).
constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGQUIT,   SIGBUS,  SIGFPE,  SIGILL, SIGSYS,
                                SIGTRAP, SIGXCPU, SIGXFSZ,   SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM,
                                SIGPOLL, SIGPWR,  SIGSTKFLT};

bool ignoredAtStart(int sig) {
    struct sigaction old {};
    return sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
}

void handle(int sig, void (*fn)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    // No other of these handlers runs inside one of them.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

// ---- the watchdog's own process. It runs between fork and _exit and calls nothing but system
// calls: the program may have had other threads, whose locks it must never meet.

void closeAllBut(const std::array<int, slotCount + 1>& keep, int kept, int highest) {
    int next = 0;
    for (int i = 0; i < kept; ++i) {
        if (keep[i] > next) {
#ifdef SYS_close_range
            if (syscall(SYS_close_range, next, keep[i] - 1, 0) != 0)
#endif
                for (int fd = next; fd < keep[i]; ++fd) close(fd);
        }
        next = keep[i] + 1;
    }
#ifdef SYS_close_range
    if (syscall(SYS_close_range, next, ~0U, 0) == 0) return;
#endif
    for (int fd = next; fd <= highest; ++fd) close(fd);
}

[[noreturn]] void watch(int socket, std::array<bool, slotCount> watched, int highest) {
    prctl(PR_SET_NAME, "didah-watchdog", 0, 0, 0);
    // It sleeps all the time; when it wakes, it must run at once even on a busy machine. Where
    // the user may not have a real-time priority, it runs at its ordinary one.
    sched_param param{};
    param.sched_priority = watchdogPriority;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= 1 &&
        limit.rlim_cur < static_cast<rlim_t>(watchdogPriority))
        param.sched_priority = static_cast<int>(limit.rlim_cur);
    sched_setscheduler(0, SCHED_FIFO, &param);
    // Signals to the program's group (Ctrl+C, a hang-up) are the program's to handle; this
    // process goes when the program does.
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        sa.sa_handler = (sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT || sig == SIGPIPE ||
                         sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU)
                            ? SIG_IGN
                            : SIG_DFL;
        sigaction(sig, &sa, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::array<int, slotCount + 1> keep{};
    int kept = 0;
    keep[kept++] = socket;
    for (int i = 0; i < slotCount; ++i)
        if (watched[i]) keep[kept++] = slotNumber(i).fd.load();
    std::sort(keep.begin(), keep.begin() + kept);
    closeAllBut(keep, kept, highest);

    for (;;) {
        pollfd p{socket, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;
        Message m = -1;
        const ssize_t n = read(socket, &m, sizeof m);
        if (n < 0 && errno == EINTR) continue;
        if (n == static_cast<ssize_t>(sizeof m) && m >= 0 && m < slotCount) {
            // The program closes this device itself: its close must be the last one.
            if (watched[m]) close(slotNumber(m).fd.load());
            watched[m] = false;
            const char done = 1;
            (void)!write(socket, &done, 1);
            if (std::none_of(watched.begin(), watched.end(), [](bool w) { return w; })) _exit(0);
            continue;
        }
        // The program is gone without having let go of its devices: SIGKILL, the OOM killer.
        for (int i = 0; i < slotCount; ++i) {
            if (!watched[i]) continue;
            releaseLine(i);
            restoreLine(i);
        }
        _exit(0);  // the devices close here, the last close of each
    }
}

}  // namespace

int systemIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

int systemSetAttributes(int fd, const termios* settings) { return tcsetattr(fd, TCSANOW, settings); }

int addSerialLine(int fd, Ioctl ioctl) { return addLine(fd, ioctl, serialLine); }

int addParallelLine(int fd, Ioctl ioctl) { return addLine(fd, ioctl, parallelLine); }

void noteModemControlDriven(int slot) {
    if (Slot* s = slotAt(slot)) s->modemDriven = true;
}

void setInverted(int slot, uint8_t lines) {
    if (Slot* s = slotAt(slot)) s->inverted = lines;
}

void noteParallelData(int slot, uint8_t value) {
    if (Slot* s = slotAt(slot)) s->parallelData = value;
}

void setOriginalSettings(int slot, const termios& settings, SetAttributes set) {
    Slot* s = slotAt(slot);
    if (!s) return;
    s->original = settings;
    s->restore = set;
}

void removeLine(int slot) {
    Slot* s = slotAt(slot);
    if (!s) return;
    if (watchdog.socket >= 0 && watchdog.watched[static_cast<size_t>(slot)]) {
        watchdog.watched[static_cast<size_t>(slot)] = false;
        const Message m = static_cast<Message>(slot);
        char done = 0;
        pollfd p{watchdog.socket, POLLIN, 0};
        // A watchdog that has died already answers with the end of the connection.
        if (write(watchdog.socket, &m, sizeof m) == static_cast<ssize_t>(sizeof m) && poll(&p, 1, 1000) > 0)
            (void)!read(watchdog.socket, &done, 1);
        if (std::none_of(watchdog.watched.begin(), watchdog.watched.end(), [](bool w) { return w; })) {
            // Nothing left to watch: it has gone, or goes now.
            close(watchdog.socket);
            watchdog.socket = -1;
            waitpid(watchdog.pid, nullptr, 0);
            watchdog.pid = -1;
        }
    }
    // A handler that read the descriptor just before this sees the ioctl fail on a closed
    // descriptor; it never sees a slot half filled for another device.
    s->fd = -1;
    s->kind = freeSlot;
}

void releaseLine(int slot) {
    Slot* s = slotAt(slot);
    if (!s) return;
    const int kind = s->kind.load();
    const int fd = s->fd.load();
    const Ioctl call = s->ioctl.load();
    if (fd < 0 || !call) return;
    const int inverted = s->inverted.load();
    if (kind == serialLine) {
        // Key first (DTR to key-up, TXD out of break), then push-to-talk; an inverted line the
        // other way. An inverted DTR is dropped even if never driven: the open left it so.
        int dtr = TIOCM_DTR, rts = TIOCM_RTS;
        if (inverted & invertDtr) call(fd, TIOCMBIC, &dtr);
        else if (s->modemDriven) call(fd, TIOCMBIS, &dtr);
        call(fd, (inverted & invertTxd) ? TIOCSBRK : TIOCCBRK, nullptr);
        call(fd, (inverted & invertRts) ? TIOCMBIS : TIOCMBIC, &rts);
    } else if (kind == parallelLine) {
        const int data = s->parallelData.load();
        if (data < 0) return;
        // Pin 2 at its key-up level and pin 3 at PTT off, as seen through the inversion.
        const int keyUp = (0x01 ^ inverted) & 0x03;
        auto value = static_cast<unsigned char>((data & ~0x03) | keyUp);
        call(fd, PPWDATA, &value);
    }
}

void releaseLines() {
    const int savedErrno = errno;
    for (int i = 0; i < slotCount; ++i) releaseLine(i);
    errno = savedErrno;
}

void restoreLine(int slot) {
    Slot* s = slotAt(slot);
    if (!s || s->kind.load() != serialLine) return;
    const int fd = s->fd.load();
    const Ioctl call = s->ioctl.load();
    const SetAttributes set = s->restore.load();
    if (fd < 0) return;
    if (set) set(fd, &s->original);
    if (call) call(fd, TIOCNXCL, nullptr);
}

void restoreLines() {
    const int savedErrno = errno;
    for (int i = 0; i < slotCount; ++i) restoreLine(i);
    errno = savedErrno;
}

bool linesFrozen() { return frozen.load(std::memory_order_relaxed); }

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // A stack overflow still gets its lines released: the crash handler runs on a stack of its own.
    static char altStack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    // No SA_RESTART: a wait that the signal interrupts returns, and the next poll ends the run.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) handle(sig, onTermination, 0);
    // A standard error or a pipe that nobody reads any more is a failed write (EPIPE), said like
    // any other, not an ending with the lines where they were.
    ::signal(SIGPIPE, SIG_IGN);
    handle(SIGALRM, onOrderlyEndOverdue, 0);
    // A signal the process was started with ignored cannot end it, and stays ignored.
    for (int sig : fatalSignals)
        if (!ignoredAtStart(sig)) handle(sig, onCrash, SA_ONSTACK | SA_NODEFER);
    // So are the real-time signals, but for those a library has taken already.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL && !(old.sa_flags & SA_SIGINFO))
            handle(sig, onCrash, SA_ONSTACK | SA_NODEFER);
    }
    previousTerminate = std::set_terminate(onTerminate);
    std::atexit(releaseAtExit);
}

bool startWatchdog() {
    if (watchdog.pid > 0) return true;
    std::array<bool, slotCount> watched{};
    for (int i = 0; i < slotCount; ++i) {
        const Slot& s = slotNumber(i);
        const int kind = s.kind.load();
        watched[static_cast<size_t>(i)] =
            (kind == serialLine || kind == parallelLine) && s.fd.load() >= 0 && s.ioctl.load() == systemIoctl;
    }
    if (std::none_of(watched.begin(), watched.end(), [](bool w) { return w; })) return false;
    // The table moves into memory shared with the watchdog, so that it sees every later change
    // (a line driven, the data pins, the settings) as the handlers do.
    void* shared = mmap(nullptr, sizeof(Slot) * slotCount, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return false;
    Slot* copy = static_cast<Slot*>(shared);
    for (int i = 0; i < slotCount; ++i) {
        const Slot& from = slotNumber(i);
        Slot* to = new (&copy[i]) Slot;
        to->modemDriven = from.modemDriven.load();
        to->parallelData = from.parallelData.load();
        to->inverted = from.inverted.load();
        to->original = from.original;
        to->restore = from.restore.load();
        to->ioctl = from.ioctl.load();
        to->fd = from.fd.load();
        to->kind = from.kind.load();
    }
    table = copy;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    rlimit files{};
    const int highest = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                            ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20)) - 1
                            : 65535;
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) watch(ends[1], watched, highest);
    close(ends[1]);
    watchdog.pid = pid;
    watchdog.socket = ends[0];
    watchdog.watched = watched;
    return true;
}

int watchdogPid() { return watchdog.pid; }

int pendingTermination() { return pending.load(std::memory_order_relaxed); }

void allowTimeToSave() {
    if (pending.load() != 0) alarm(orderlyEndSeconds);
}

void endingSaved() { saveOver = true; }

int finish(int status) {
    if (pending.load() != 0) alarm(0);
    return status;
}

}  // namespace platform::safe_exit
