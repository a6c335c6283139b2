// A parallel port's pins wired to a Linux ppdev device (/dev/parport0): the data register onto
// pins 2..9 (the program keys pin 2 and puts PTT on pin 3), the status pins (BUSY, pin 11, for
// input mode 4) read back. The port is claimed for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/hosts/line_inversion.h"
#include "platform/hosts/parallel_host.h"
#include "platform/safe_exit.h"

namespace platform {

// The system calls of the ppdev host, so that a test can stand in for the kernel. Every call
// returns 0 (open: the new descriptor) on success and -errno on failure.
class PpdevIo {
public:
    virtual ~PpdevIo() = default;
    virtual int open(const std::string& path, int flags) = 0;
    virtual void close(int fd) = 0;
    // An exclusive lock on the device for as long as it is open (flock), without waiting.
    virtual int lock(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    // The same ioctl for the signal handlers (safe_exit): a plain function.
    virtual safe_exit::Ioctl signalSafeIoctl() = 0;
};

std::shared_ptr<PpdevIo> systemPpdevIo();

class PpdevParallelHost final : public ParallelHost {
public:
    // Opens and claims `device`; `name` ("LPT1") words the messages. Pins 2 and 3 are written
    // the other way round where `invert` says so. Throws PortInUse, having touched nothing, when
    // another program holds the port's lock; std::system_error with the errno and what failed
    // when the device cannot be used.
    PpdevParallelHost(std::string name, std::string device,
                      std::shared_ptr<PpdevIo> io = systemPpdevIo(), ParallelInversion invert = {});
    ~PpdevParallelHost() override;
    PpdevParallelHost(const PpdevParallelHost&) = delete;
    PpdevParallelHost& operator=(const PpdevParallelHost&) = delete;

    void writeData(uint8_t value) override;
    uint8_t statusPins() override;
    bool live() const override { return fd_ >= 0; }

    // False once the device has gone: the port is unconnected from then on.
    bool connected() const { return fd_ >= 0; }
    // True when no other driver (lp) shares the port for the run.
    bool exclusive() const { return exclusive_; }
    const std::string& device() const { return device_; }
    const ParallelInversion& inversion() const { return invert_; }

private:
    bool call(unsigned long request, void* arg);
    void lose(int error);
    void closeDevice(bool release);

    std::string name_, device_;
    std::shared_ptr<PpdevIo> io_;
    ParallelInversion invert_;
    int fd_ = -1;
    int slot_ = -1;
    bool exclusive_ = false;
    bool written_ = false;
    uint8_t data_ = 0;
};

}  // namespace platform
