// The PC parallel port: data register (+0, written and read back) and status register (+1).
// Status bits 3..6 are the levels of pins 15, 13, 12 and 10; bit 7 is BUSY, pin 11 inverted
// (pin 11 high reads 0); bits 0..2 read 0. The control register (+2) reads 0 and ignores writes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/devices/output_register.h"
#include "platform/hosts/parallel_host.h"

namespace platform {

class PortLog;

class ParallelPort {
public:
    static constexpr uint16_t dataOffset = 0, statusOffset = 1;
    static constexpr uint16_t portCount = 3;
    static constexpr uint8_t statusBusy = 0x80;
    static constexpr uint8_t dataKey = 0x01, dataPtt = 0x02;  // pins 2 and 3

    explicit ParallelPort(std::unique_ptr<ParallelHost> host, PortLog* log = nullptr);

    // `busy`: a recorded signal's BUSY bit in place of the host's pin 11.
    uint8_t read(uint16_t offset, std::optional<bool> busy = std::nullopt);
    void write(uint16_t offset, uint8_t value, int64_t nowNs);
    // Key up (pin 2 high) and PTT off (pin 3 low), as the exit dialogue leaves them; a port
    // never written is left alone.
    void safeOutputs(int64_t nowNs);

    // Its pins are real ones (see ParallelHost::live).
    bool live() const { return host_->live(); }
    uint8_t data() const { return data_.value(); }
    bool dataWritten() const { return data_.written(); }

private:
    std::unique_ptr<ParallelHost> host_;
    PortLog* log_;
    OutputRegister data_;
};

}  // namespace platform
