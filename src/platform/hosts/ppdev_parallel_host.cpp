#include "platform/hosts/ppdev_parallel_host.h"
#include "platform/hosts/port_lock.h"
#include "platform/station_status.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

class SystemPpdevIo final : public PpdevIo {
public:
    int open(const std::string& path, int flags) override {
        int fd = ::open(path.c_str(), flags);
        return fd < 0 ? -errno : fd;
    }
    void close(int fd) override { ::close(fd); }
    int lock(int fd) override { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : -errno; }
    int ioctl(int fd, unsigned long request, void* arg) override {
        return ::ioctl(fd, request, arg) == 0 ? 0 : -errno;
    }
    safe_exit::Ioctl signalSafeIoctl() override { return safe_exit::systemIoctl; }
};

bool gone(int error) { return error == EIO || error == ENODEV || error == ENXIO; }

// The status register reports BUSY (pin 11) inverted; the host speaks of levels.
constexpr uint8_t busyInverted = 0x80;
constexpr uint8_t statusPinMask = 0xF8;
// What an unconnected port's inputs read: every pin floating high.
constexpr uint8_t floatingPins = 0xF8;

}  // namespace

std::shared_ptr<PpdevIo> systemPpdevIo() {
    static std::shared_ptr<PpdevIo> io = std::make_shared<SystemPpdevIo>();
    return io;
}

PpdevParallelHost::PpdevParallelHost(std::string name, std::string device, std::shared_ptr<PpdevIo> io,
                                     ParallelInversion invert)
    : name_(std::move(name)), device_(std::move(device)), io_(std::move(io)), invert_(invert) {
    auto openPort = [&] {
        int fd = io_->open(device_, O_RDWR | O_CLOEXEC);
        if (fd < 0) throw std::system_error(-fd, std::system_category(), device_);
        // Another station's port is left as it is, unclaimed: a claim would wait for it.
        if (io_->lock(fd) == -EWOULDBLOCK) {
            io_->close(fd);
            throw PortInUse(inUseText(device_));
        }
        return fd;
    };
    // The port alone first, so that no printer driver writes on the keying pins during the run;
    // where lp (or another program) is registered on it, a shared claim: lp then waits for us.
    fd_ = openPort();
    int err = io_->ioctl(fd_, PPEXCL, nullptr);
    if (err == 0) err = io_->ioctl(fd_, PPCLAIM, nullptr);
    exclusive_ = err == 0;
    if (err != 0) {
        // A refused exclusive registration (ENXIO while lp is loaded) leaves the descriptor
        // unusable for a shared one.
        io_->close(fd_);
        fd_ = openPort();
        err = io_->ioctl(fd_, PPCLAIM, nullptr);
    }
    if (err != 0) {
        io_->close(fd_);
        fd_ = -1;
        if (err == -ENOTTY || err == -EINVAL)
            throw std::system_error(-err, std::system_category(), device_ + " is not a ppdev parallel port");
        throw std::system_error(-err, std::system_category(), device_ + ": cannot claim the port");
    }
    // The data pins keep what they hold until the program writes them: a port the program never
    // uses is not moved.
    slot_ = safe_exit::addParallelLine(fd_, io_->signalSafeIoctl());
    safe_exit::setInverted(slot_, invert_.mask());
}

PpdevParallelHost::~PpdevParallelHost() { closeDevice(true); }

bool PpdevParallelHost::call(unsigned long request, void* arg) {
    if (fd_ < 0) return false;
    int err = io_->ioctl(fd_, request, arg);
    if (err == -EINTR) err = io_->ioctl(fd_, request, arg);
    if (err == 0) return true;
    if (gone(-err)) lose(-err);
    return false;
}

void PpdevParallelHost::writeData(uint8_t value) {
    if (fd_ < 0 || safe_exit::linesFrozen()) return;
    unsigned char byte = static_cast<unsigned char>(value ^ invert_.mask());
    if (!call(PPWDATA, &byte)) return;
    data_ = value;
    written_ = true;
    safe_exit::noteParallelData(slot_, byte);
}

uint8_t PpdevParallelHost::statusPins() {
    unsigned char status = 0;
    if (!call(PPRSTATUS, &status)) return floatingPins;
    return static_cast<uint8_t>((status ^ busyInverted) & statusPinMask);
}

void PpdevParallelHost::lose(int error) {
    if (fd_ < 0) return;
    notice(name_ + ": " + device_ + " has gone (" + std::strerror(error) + "); " + name_ +
           " is unconnected from now on");
    setBindingProblem(name_, device_, "gone", "plug it in and start DIDAH again");
    closeDevice(false);
}

void PpdevParallelHost::closeDevice(bool release) {
    if (fd_ < 0) return;
    if (release) safe_exit::releaseLine(slot_);
    safe_exit::removeLine(slot_);
    slot_ = -1;
    // The pins keep their last level after the release: nothing else drives them.
    io_->ioctl(fd_, PPRELEASE, nullptr);
    io_->close(fd_);
    fd_ = -1;
}

}  // namespace platform
