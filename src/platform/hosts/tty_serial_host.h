// A serial port's modem lines wired to a Linux tty (/dev/ttyS0, /dev/ttyUSB0, /dev/ttyACM0 ...):
// DTR and RTS from the modem-control register, TXD held in break from the line-control register,
// DSR and its changes into the modem-status register. No character is ever sent or received.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/hosts/line_inversion.h"
#include "platform/hosts/serial_host.h"
#include "platform/safe_exit.h"

namespace platform {

// The system calls of the tty host, so that a test can stand in for the kernel. Every call
// returns 0 (open: the new descriptor) on success and -errno on failure.
class TtyIo {
public:
    virtual ~TtyIo() = default;
    virtual int open(const std::string& path, int flags) = 0;
    virtual void close(int fd) = 0;
    // An exclusive lock on the device for as long as it is open (flock), without waiting.
    virtual int lock(int fd) = 0;
    // The process whose lock is on the device, found without opening it; empty when none.
    virtual std::string lockHolder(const std::string& path) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual int getAttributes(int fd, termios* attributes) = 0;
    virtual int setAttributes(int fd, const termios* attributes) = 0;
    // Makes a TIOCMIWAIT that `waiter` is blocked in return (with -EINTR).
    virtual void interrupt(std::thread& waiter) = 0;
    // The same ioctl and setAttributes for the signal handlers and the watchdog (safe_exit):
    // plain functions.
    virtual safe_exit::Ioctl signalSafeIoctl() = 0;
    virtual safe_exit::SetAttributes signalSafeSetAttributes() = 0;
};

// The kernel itself.
std::shared_ptr<TtyIo> systemTtyIo();

class TtySerialHost final : public SerialHost {
public:
    // How the changes of DSR between two reads of the modem-status register are counted.
    enum class DsrCounting : uint8_t {
        Kernel,      // TIOCGICOUNT: the driver counts every change
        WaitThread,  // the driver does not count: a thread waits in TIOCMIWAIT and counts
        Level,       // neither: a change of level between two reads counts
    };

    // Opens `device` with the key up and PTT off at once: DTR on, RTS and break off, each the
    // other way on the wire where `invert` says so. `name` ("COM1") words the messages.
    // Throws PortInUse, having touched no line, when another program holds the port (its lock,
    // or TIOCEXCL for an ordinary user); std::system_error with the errno and what failed when the device cannot be
    // used.
    TtySerialHost(std::string name, std::string device, std::shared_ptr<TtyIo> io = systemTtyIo(),
                  SerialInversion invert = {});
    ~TtySerialHost() override;
    TtySerialHost(const TtySerialHost&) = delete;
    TtySerialHost& operator=(const TtySerialHost&) = delete;

    void setModemControl(bool dtr, bool rts) override;
    void setBreak(bool on) override;
    bool dsr() override;
    uint64_t dsrChangeCount() override;
    bool live() const override { return fd_ >= 0; }

    // With a driver that counts, DSR's level is read again (TIOCMGET) only when the count has
    // moved: a quiet line costs one request a read. Every 50 reads (a quarter of a second) it is
    // read all the same, so that a driver whose count never moves is found out.
    static constexpr int levelCheckReads = 50;

    DsrCounting counting() const { return counting_.load(); }
    // False once the device has gone (a USB adapter pulled out): the port is unconnected.
    bool connected() const { return fd_ >= 0; }
    const std::string& device() const { return device_; }
    const SerialInversion& inversion() const { return invert_; }

private:
    // Runs one ioctl; an error that means the device has gone disconnects the host. `error`
    // receives the errno (0 on success).
    bool call(unsigned long request, void* arg, int* error = nullptr);
    int configureLine();  // 0, or the errno that stopped it
    // Reads DSR (TIOCMGET) and notes a change of level.
    bool sampleLevel();
    void startWaiter();
    void waitForChanges(int fd);
    void stopWaiter();
    void lose(int error);
    void closeDevice(bool release);

    std::string name_, device_;
    std::shared_ptr<TtyIo> io_;
    int fd_ = -1;
    int slot_ = -1;
    SerialInversion invert_;
    bool dtr_ = true, rts_ = false, break_ = false;  // the levels on the wire
    std::optional<termios> original_;  // the settings found at the open, put back at the end
    bool breakReported_ = false;

    std::atomic<DsrCounting> counting_{DsrCounting::Level};
    uint64_t count_ = 0;          // what dsrChangeCount answers; only grows
    uint32_t kernelBase_ = 0;     // the driver's count when the host was connected
    uint32_t kernelLast_ = 0;     // the driver's count at the last read
    int levelChangesSeen_ = 0;    // changes of level seen while the driver's count stood still
    uint64_t levelCount_ = 0;     // changes of level seen between reads
    uint64_t levelSeen_ = 0;      // levelCount_ as count_ last took it
    bool lastLevel_ = false;
    bool levelFresh_ = false;     // lastLevel_ was read by dsrChangeCount for the dsr() after it
    bool levelStands_ = false;    // the driver's count has not moved since lastLevel_ was read
    int readsOnStandingLevel_ = 0;

    std::thread waiter_;
    uint64_t waitSeen_ = 0;       // waitCount_ as count_ last took it
    std::atomic<uint64_t> waitCount_{0};
    std::atomic<bool> stopWaiting_{false};
    std::atomic<bool> waiterDone_{false};
    std::atomic<int> waiterError_{0};  // why the waiter gave up, 0 while it runs
};

}  // namespace platform
