#include "platform/hosts/tty_serial_host.h"
#include "platform/hosts/port_lock.h"
#include "platform/station_status.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>

namespace platform {

namespace {

// Wakes the DSR waiter out of TIOCMIWAIT when the host closes; its handler does nothing, and
// the interrupted ioctl returns EINTR.
int wakeSignal() { return SIGRTMIN + 3; }

extern "C" void onWake(int) {}

void installWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = onWake;
        sigemptyset(&sa.sa_mask);
        sigaction(wakeSignal(), &sa, nullptr);
    });
}

class SystemTtyIo final : public TtyIo {
public:
    int open(const std::string& path, int flags) override {
        int fd = ::open(path.c_str(), flags);
        return fd < 0 ? -errno : fd;
    }
    void close(int fd) override { ::close(fd); }
    int lock(int fd) override { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : -errno; }
    std::string lockHolder(const std::string& path) override { return platform::lockHolder(path); }
    int ioctl(int fd, unsigned long request, void* arg) override {
        return ::ioctl(fd, request, arg) == 0 ? 0 : -errno;
    }
    int getAttributes(int fd, termios* attributes) override {
        return tcgetattr(fd, attributes) == 0 ? 0 : -errno;
    }
    int setAttributes(int fd, const termios* attributes) override {
        return tcsetattr(fd, TCSANOW, attributes) == 0 ? 0 : -errno;
    }
    void interrupt(std::thread& waiter) override {
        installWakeHandler();
        pthread_kill(waiter.native_handle(), wakeSignal());
    }
    safe_exit::Ioctl signalSafeIoctl() override { return safe_exit::systemIoctl; }
    safe_exit::SetAttributes signalSafeSetAttributes() override { return safe_exit::systemSetAttributes; }
};

// The device is no longer there (a USB adapter pulled out, a port hung up).
bool gone(int error) { return error == EIO || error == ENODEV || error == ENXIO; }

}  // namespace

std::shared_ptr<TtyIo> systemTtyIo() {
    static std::shared_ptr<TtyIo> io = std::make_shared<SystemTtyIo>();
    return io;
}

TtySerialHost::TtySerialHost(std::string name, std::string device, std::shared_ptr<TtyIo> io,
                             SerialInversion invert)
    : name_(std::move(name)), device_(std::move(device)), io_(std::move(io)), invert_(invert) {
    // Key up, PTT off: DTR on, RTS and break off, on the wire as the inversion has them.
    dtr_ = !invert_.dtr;
    rts_ = invert_.rts;
    break_ = invert_.txd;
    // Another station's port is left alone (its lock says so; TIOCEXCL does not stop root). It is
    // not even opened: any open of a serial port raises its DTR and RTS, PTT on many interfaces.
    if (const std::string holder = io_->lockHolder(device_); !holder.empty())
        throw PortInUse(device_ + " is in use by " + holder);
    // Non-blocking: the open does not wait for carrier. No controlling terminal: a hang-up of the
    // port never sends the program SIGHUP.
    int fd = io_->open(device_, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd == -EBUSY) throw PortInUse(inUseText(device_));
    if (fd < 0) throw std::system_error(-fd, std::system_category(), device_);
    // A station that started at the same moment: its lock came between the look and the open.
    if (io_->lock(fd) == -EWOULDBLOCK) {
        io_->close(fd);
        throw PortInUse(inUseText(device_));
    }
    fd_ = fd;
    auto fail = [&](const std::string& why, int error) {
        safe_exit::removeLine(slot_);
        slot_ = -1;
        io_->close(fd_);
        fd_ = -1;
        throw std::system_error(error, std::system_category(), why);
    };
    // The kernel raised DTR and RTS as it opened the port: push-to-talk off at once, then the
    // key up (DTR on for the standard interfaces), the state the program's first write keeps.
    int rts = TIOCM_RTS, dtr = TIOCM_DTR;
    auto keyUp = [&] {
        int e = io_->ioctl(fd_, rts_ ? TIOCMBIS : TIOCMBIC, &rts);
        if (e == 0) e = io_->ioctl(fd_, dtr_ ? TIOCMBIS : TIOCMBIC, &dtr);
        return e;
    };
    int err = keyUp();
    if (err == -ENOTTY || err == -EINVAL)
        fail(device_ + " is not a serial port with modem-control lines", -err);
    if (err != 0) fail(device_, -err);
    // From here a signal or a crash releases this port too.
    slot_ = safe_exit::addSerialLine(fd_, io_->signalSafeIoctl());
    safe_exit::setInverted(slot_, static_cast<uint8_t>((invert_.dtr ? safe_exit::invertDtr : 0) |
                                                       (invert_.rts ? safe_exit::invertRts : 0) |
                                                       (invert_.txd ? safe_exit::invertTxd : 0)));
    io_->ioctl(fd_, break_ ? TIOCSBRK : TIOCCBRK, nullptr);
    if (int error = configureLine(); error != 0) fail(device_ + ": cannot set the line up", error);
    // Setting the line up must not have moved them.
    keyUp();
    // No second program opens the port and moves its lines while the station uses it.
    io_->ioctl(fd_, TIOCEXCL, nullptr);

    int lines = 0;
    err = io_->ioctl(fd_, TIOCMGET, &lines);
    if (err != 0) fail(device_ + ": cannot read the modem-status lines", -err);
    lastLevel_ = (lines & TIOCM_DSR) != 0;

    serial_icounter_struct counts{};
    err = io_->ioctl(fd_, TIOCGICOUNT, &counts);
    if (err == 0) {
        counting_ = DsrCounting::Kernel;
        kernelBase_ = kernelLast_ = static_cast<uint32_t>(counts.dsr);
    } else if (gone(-err)) {
        fail(device_, -err);
    } else {
        startWaiter();
    }
}

TtySerialHost::~TtySerialHost() { closeDevice(true); }

int TtySerialHost::configureLine() {
    termios t{};
    int err = io_->getAttributes(fd_, &t);
    if (err == 0) {
        // What every ending puts back, but hardware flow control, which would hand RTS (PTT on
        // most interfaces) to the driver once the program has gone.
        original_ = t;
        original_->c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        safe_exit::setOriginalSettings(slot_, *original_, io_->signalSafeSetAttributes());
        // Should the program die with nothing left to release the lines, the last close drops
        // DTR and RTS (HUPCL); carrier is no concern of ours (CLOCAL), so a floating DCD never
        // hangs the port up; the kernel must never drive RTS for flow control (CRTSCTS) nor send
        // XOFF on TXD (IXOFF); and nothing received is kept or echoed onto TXD (CREAD off, raw).
        // The speed is left as it is: B0 would drop DTR.
        t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CREAD);
        t.c_cflag |= CLOCAL | HUPCL;
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | BRKINT);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        err = io_->setAttributes(fd_, &t);
    }
    return -err;
}

bool TtySerialHost::call(unsigned long request, void* arg, int* error) {
    if (fd_ < 0) return false;
    int err = io_->ioctl(fd_, request, arg);
    if (err == -EINTR) err = io_->ioctl(fd_, request, arg);
    if (error) *error = -err;
    if (err == 0) return true;
    if (gone(-err)) lose(-err);
    return false;
}

void TtySerialHost::setModemControl(bool dtrOn, bool rtsOn) {
    if (fd_ < 0 || safe_exit::linesFrozen()) return;
    safe_exit::noteModemControlDriven(slot_);
    const bool dtr = dtrOn != invert_.dtr, rts = rtsOn != invert_.rts;
    int off = 0, on = 0;
    if (dtr != dtr_) (dtr ? on : off) |= TIOCM_DTR;
    if (rts != rts_) (rts ? on : off) |= TIOCM_RTS;
    // A line going off first, then one going on: two ioctls at most, one for a keyed DTR.
    if (off != 0 && !call(TIOCMBIC, &off)) return;
    if (off & TIOCM_DTR) dtr_ = false;
    if (off & TIOCM_RTS) rts_ = false;
    if (on != 0 && !call(TIOCMBIS, &on)) return;
    dtr_ = dtr;
    rts_ = rts;
}

void TtySerialHost::setBreak(bool breakOn) {
    const bool on = breakOn != invert_.txd;
    if (fd_ < 0 || safe_exit::linesFrozen() || on == break_) return;
    int error = 0;
    if (call(on ? TIOCSBRK : TIOCCBRK, nullptr, &error)) {
        break_ = on;
    } else if (fd_ >= 0 && !breakReported_) {
        breakReported_ = true;
        notice(name_ + ": " + device_ + " cannot hold TXD in break (" + std::strerror(error) +
               "); the key line on TXD stays still");
    }
}

bool TtySerialHost::sampleLevel() {
    int lines = 0;
    if (!call(TIOCMGET, &lines)) return false;
    const bool level = (lines & TIOCM_DSR) != 0;
    if (level != lastLevel_) {
        lastLevel_ = level;
        ++levelCount_;
        // A driver that answers TIOCGICOUNT but never counts DSR: its count stands still while
        // the level moves. Two such changes and the waiter counts instead.
        if (counting_ == DsrCounting::Kernel && kernelLast_ == kernelBase_ && ++levelChangesSeen_ >= 2)
            startWaiter();
    }
    return level;
}

bool TtySerialHost::dsr() {
    if (fd_ < 0) return false;
    if (levelFresh_) {
        levelFresh_ = false;
        return lastLevel_;
    }
    // No change counted since the level was read: it is still that level.
    if (counting_ == DsrCounting::Kernel && levelStands_ && ++readsOnStandingLevel_ < levelCheckReads)
        return lastLevel_;
    const bool level = sampleLevel();
    levelStands_ = counting_ == DsrCounting::Kernel && fd_ >= 0;
    readsOnStandingLevel_ = 0;
    return level;
}

uint64_t TtySerialHost::dsrChangeCount() {
    if (fd_ < 0) return count_;
    if (counting_ == DsrCounting::Kernel) {
        serial_icounter_struct counts{};
        if (call(TIOCGICOUNT, &counts)) {
            const auto now = static_cast<uint32_t>(counts.dsr);
            if (now != kernelLast_) levelStands_ = false;
            count_ += static_cast<uint32_t>(now - kernelLast_);
            kernelLast_ = now;
        }
        return count_;
    }
    if (counting_ == DsrCounting::WaitThread) {
        const int error = waiterError_.load();
        if (error == 0) {
            const uint64_t seen = waitCount_.load();
            count_ += seen - waitSeen_;
            waitSeen_ = seen;
            return count_;
        }
        stopWaiter();
        if (gone(error)) {
            lose(error);
            return count_;
        }
        // The driver cannot wait for changes either: compare levels from now on.
        counting_ = DsrCounting::Level;
        levelSeen_ = levelCount_;
    }
    sampleLevel();
    if (fd_ < 0) return count_;
    levelFresh_ = true;
    count_ += levelCount_ - levelSeen_;
    levelSeen_ = levelCount_;
    return count_;
}

void TtySerialHost::startWaiter() {
    counting_ = DsrCounting::WaitThread;
    waitSeen_ = 0;
    waitCount_ = 0;
    waiterError_ = 0;
    stopWaiting_ = false;
    waiterDone_ = false;
    const int fd = fd_;
    waiter_ = std::thread([this, fd] { waitForChanges(fd); });
}

void TtySerialHost::waitForChanges(int fd) {
    while (!stopWaiting_.load()) {
        int err = io_->ioctl(fd, TIOCMIWAIT, reinterpret_cast<void*>(static_cast<uintptr_t>(TIOCM_DSR)));
        if (err == 0) {
            waitCount_.fetch_add(1);
        } else if (err != -EINTR) {
            waiterError_ = -err;
            break;
        }
    }
    waiterDone_ = true;
}

void TtySerialHost::stopWaiter() {
    if (!waiter_.joinable()) return;
    stopWaiting_ = true;
    while (!waiterDone_.load()) {
        io_->interrupt(waiter_);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiter_.join();
}

void TtySerialHost::lose(int error) {
    if (fd_ < 0) return;
    notice(name_ + ": " + device_ + " has gone (" + std::strerror(error) + "); " + name_ +
           " is unconnected from now on");
    setBindingProblem(name_, device_, "gone", "plug it in and start DIDAH again");
    closeDevice(false);
}

void TtySerialHost::closeDevice(bool release) {
    if (fd_ < 0) return;
    stopWaiter();
    if (release) {
        // A host that goes away leaves the key up and PTT off (a no-op after safeOutputs), and
        // the port set as it found it: with HUPCL, as Linux has it, this close drops DTR and RTS.
        safe_exit::releaseLine(slot_);
        if (original_) io_->setAttributes(fd_, &*original_);
    }
    safe_exit::removeLine(slot_);
    slot_ = -1;
    // Others may open the port again, even while a second descriptor keeps it open.
    if (release) io_->ioctl(fd_, TIOCNXCL, nullptr);
    io_->close(fd_);
    fd_ = -1;
}

}  // namespace platform
