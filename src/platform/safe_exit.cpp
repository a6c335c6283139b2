#include "platform/safe_exit.h"

#include <linux/ppdev.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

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
};

// Four ports and room to spare; everything here is lock-free, so the handlers may read it.
std::array<Slot, 8> slots;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<Ioctl>::is_always_lock_free);

std::atomic<bool> frozen{false};
std::atomic<int> pending{0};
std::atomic<int64_t> pendingSinceNs{0};
std::atomic<bool> saveOver{false};
std::terminate_handler previousTerminate = nullptr;

int addLine(int fd, Ioctl ioctl, Kind kind) {
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
        int expected = freeSlot;
        Slot& s = slots[static_cast<size_t>(i)];
        if (!s.kind.compare_exchange_strong(expected, claimedSlot)) continue;
        s.modemDriven = false;
        s.parallelData = -1;
        s.inverted = 0;
        s.ioctl = ioctl;
        s.fd = fd;
        s.kind = kind;
        return i;
    }
    return -1;
}

Slot* slotAt(int slot) {
    if (slot < 0 || slot >= static_cast<int>(slots.size())) return nullptr;
    return &slots[static_cast<size_t>(slot)];
}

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
    endAtOnce(sig != 0 ? sig : SIGTERM, ": the ending took too long");
}

extern "C" void onCrash(int sig) {
    releaseLines();
    frozen = true;
    dieOf(sig);
}

void onTerminate() {
    releaseLines();
    frozen = true;
    if (previousTerminate) previousTerminate();  // says what was thrown, then aborts
    std::abort();
}

void releaseAtExit() { releaseLines(); }

void handle(int sig, void (*fn)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    // No other of these handlers runs inside one of them.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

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

void removeLine(int slot) {
    Slot* s = slotAt(slot);
    if (!s) return;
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
    for (int i = 0; i < static_cast<int>(slots.size()); ++i) releaseLine(i);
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
    // A standard error or a pipe that nobody reads any more is a failed write, not an ending.
    ::signal(SIGPIPE, SIG_IGN);
    handle(SIGALRM, onOrderlyEndOverdue, 0);
    for (int sig : {SIGSEGV, SIGABRT}) handle(sig, onCrash, SA_ONSTACK | SA_NODEFER);
    previousTerminate = std::set_terminate(onTerminate);
    std::atexit(releaseAtExit);
}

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
