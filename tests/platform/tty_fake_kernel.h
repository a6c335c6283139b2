// A serial driver as the tty host meets it, for the host's tests: modem lines, break, the DSR
// change counter and TIOCMIWAIT, each of which a test can take away, and a device that can be
// pulled out. The modem requests are always answered here; open, close, the line settings and
// the break requests go to a real descriptor when `passThrough` is set (a pseudo-terminal).
#pragma once

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/hosts/tty_serial_host.h"

namespace ttytest {

class FakeTtyKernel final : public platform::TtyIo {
public:
    static constexpr int fakeFd = 42;

    // What the driver offers.
    bool countsInKernel = true;    // TIOCGICOUNT answered ...
    bool countUpdates = true;      // ... and its DSR count follows the line
    bool waitsForChanges = true;   // TIOCMIWAIT answered
    bool hasModemLines = true;     // TIOCMGET/TIOCMBIS/TIOCMBIC answered
    bool breakWorks = true;
    int openError = 0;             // errno the open fails with
    bool passThrough = false;
    bool lockedByAnother = false;  // another station holds the device's lock ...
    bool lockSeenBeforeOpen = true;  // ... and /proc/locks shows it before the open
    std::string holder = "didah (process 4242)";

    FakeTtyKernel() { current() = this; }
    ~FakeTtyKernel() override {
        if (current() == this) current() = nullptr;
    }

    // ---- the device, as the test moves it
    void setLines(int lines) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_ = lines;
    }
    void setDsr(bool level) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (level == dsr_) return;
        dsr_ = level;
        ++edges_;
        if (countUpdates) ++kernelCount_;
        changed_.notify_all();
    }
    void pulseDsr() {
        setDsr(!dsrLevel());
        setDsr(!dsrLevel());
    }
    void unplug() {
        std::lock_guard<std::mutex> lock(mutex_);
        unplugged_ = true;
        changed_.notify_all();
    }
    bool dsrLevel() {
        std::lock_guard<std::mutex> lock(mutex_);
        return dsr_;
    }
    bool dtr() { return lines() & TIOCM_DTR; }
    bool rts() { return lines() & TIOCM_RTS; }
    bool inBreak() {
        std::lock_guard<std::mutex> lock(mutex_);
        return break_;
    }
    int lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Every request the host made, in order, and those of the signal-safe path.
    std::vector<unsigned long> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    size_t requestCount() { return requests().size(); }
    int openFlags() const { return openFlags_; }
    int opens() const { return opens_; }
    int openedFd() const { return fd_; }
    bool closed() const { return closed_; }
    bool exclusive() {
        std::lock_guard<std::mutex> lock(mutex_);
        return exclusive_;
    }
    termios attributes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return attributes_;
    }

    // Blocks until the waiter has come back from `returns` waits and is waiting again: every
    // change it saw is counted by then.
    void awaitWaiterAfter(int returns) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return waitReturns_ >= returns && waiting_ > 0; });
    }
    int waitReturns() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waitReturns_;
    }

    // ---- TtyIo
    int open(const std::string& path, int flags) override {
        openFlags_ = flags;
        if (openError) return -openError;
        if (passThrough) {
            fd_ = ::open(path.c_str(), flags);
            if (fd_ < 0) return -errno;
        } else {
            fd_ = fakeFd;
        }
        // As the kernel does at every open of a port, even one that another program has open.
        std::lock_guard<std::mutex> lock(mutex_);
        ++opens_;
        lines_ |= TIOCM_DTR | TIOCM_RTS;
        closed_ = false;
        return fd_;
    }
    void close(int fd) override {
        if (passThrough) ::close(fd);
        closed_ = true;
    }
    std::string lockHolder(const std::string&) override {
        return lockedByAnother && lockSeenBeforeOpen ? holder : std::string();
    }
    int lock(int) override {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(lockRequest);
        return lockedByAnother ? -EWOULDBLOCK : 0;
    }
    // How the lock shows among the requests.
    static constexpr unsigned long lockRequest = 0;
    int ioctl(int fd, unsigned long request, void* arg) override {
        std::unique_lock<std::mutex> lock(mutex_);
        requests_.push_back(request);
        if (fd != fd_ || closed_) return -EBADF;
        if (passThrough && (request == TIOCSBRK || request == TIOCCBRK || request == TIOCEXCL || request == TIOCNXCL)) {
            lock.unlock();
            int r = ::ioctl(fd, request, arg);
            int err = r == 0 ? 0 : -errno;
            lock.lock();
            if (err == 0 && (request == TIOCSBRK || request == TIOCCBRK)) break_ = request == TIOCSBRK;
            return err;
        }
        if (unplugged_) return -EIO;
        switch (request) {
            case TIOCMGET:
                if (!hasModemLines) return -ENOTTY;
                *static_cast<int*>(arg) = lines_ | (dsr_ ? TIOCM_DSR : 0);
                return 0;
            case TIOCMBIS:
                if (!hasModemLines) return -ENOTTY;
                lines_ |= *static_cast<int*>(arg) & (TIOCM_DTR | TIOCM_RTS);
                return 0;
            case TIOCMBIC:
                if (!hasModemLines) return -ENOTTY;
                lines_ &= ~(*static_cast<int*>(arg) & (TIOCM_DTR | TIOCM_RTS));
                return 0;
            case TIOCSBRK:
            case TIOCCBRK:
                if (!breakWorks) return -EINVAL;
                break_ = request == TIOCSBRK;
                return 0;
            case TIOCEXCL: exclusive_ = true; return 0;
            case TIOCNXCL: exclusive_ = false; return 0;
            case TIOCGICOUNT: {
                if (!countsInKernel) return -ENOTTY;
                serial_icounter_struct counts{};
                counts.dsr = kernelCount_;
                *static_cast<serial_icounter_struct*>(arg) = counts;
                return 0;
            }
            case TIOCMIWAIT: {
                if (!waitsForChanges) return -EINVAL;
                const unsigned long edgesAtEntry = edges_;
                ++waiting_;
                changed_.notify_all();
                changed_.wait(lock, [&] { return edges_ != edgesAtEntry || interrupted_ || unplugged_; });
                --waiting_;
                const bool wasInterrupted = interrupted_;
                interrupted_ = false;
                if (unplugged_) return -EIO;
                if (edges_ != edgesAtEntry) {
                    ++waitReturns_;
                    changed_.notify_all();
                    return 0;
                }
                return wasInterrupted ? -EINTR : 0;
            }
            default: return -ENOTTY;
        }
    }
    int getAttributes(int fd, termios* t) override {
        if (passThrough) return tcgetattr(fd, t) == 0 ? 0 : -errno;
        std::lock_guard<std::mutex> lock(mutex_);
        *t = attributes_;
        return 0;
    }
    int setAttributes(int fd, const termios* t) override {
        if (passThrough) return tcsetattr(fd, TCSANOW, t) == 0 ? 0 : -errno;
        std::lock_guard<std::mutex> lock(mutex_);
        attributes_ = *t;
        return 0;
    }
    void interrupt(std::thread&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
        changed_.notify_all();
    }
    platform::safe_exit::Ioctl signalSafeIoctl() override { return signalSafe; }
    platform::safe_exit::SetAttributes signalSafeSetAttributes() override { return signalSafeSet; }

    // The line settings a freshly opened serial port has on Linux.
    void defaultAttributes() {
        termios t{};
        t.c_cflag = B9600 | CS8 | CREAD | HUPCL | CRTSCTS;
        t.c_iflag = ICRNL | IXON | IXOFF | BRKINT;
        t.c_oflag = OPOST | ONLCR;
        t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        attributes_ = t;
    }

private:
    static FakeTtyKernel*& current() {
        static FakeTtyKernel* kernel = nullptr;
        return kernel;
    }
    static int signalSafeSet(int fd, const termios* t) {
        FakeTtyKernel* k = current();
        return k && k->setAttributes(fd, t) == 0 ? 0 : -1;
    }
    static int signalSafe(int fd, unsigned long request, void* arg) {
        FakeTtyKernel* k = current();
        if (!k) return -1;
        return k->ioctl(fd, request, arg) == 0 ? 0 : -1;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int lines_ = 0;
    bool dsr_ = false;
    bool break_ = false;
    bool unplugged_ = false;
    bool interrupted_ = false;
    bool closed_ = false;
    bool exclusive_ = false;
    unsigned long edges_ = 0;
    int kernelCount_ = 0;
    int waiting_ = 0;
    int waitReturns_ = 0;
    int openFlags_ = 0;
    int opens_ = 0;
    int fd_ = -1;
    termios attributes_{};
    std::vector<unsigned long> requests_;
};

}  // namespace ttytest
