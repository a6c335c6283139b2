// The 8250 UART as the program uses it: line control (+3, the break bit), modem control (+4,
// DTR and RTS) and modem status (+6, DSR and delta DSR). Other registers read 0, writes to them
// are ignored (no characters are ever sent or received).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/devices/output_register.h"
#include "platform/hosts/serial_host.h"

namespace platform {

class PortLog;

// What a recorded signal does to DSR at the moment of a modem-status read.
struct DsrOverride {
    bool tone = false;              // an audio tone on DSR: it has changed since any earlier read
    std::optional<bool> level;      // a steady level in place of the host's DSR
};

class Uart8250 {
public:
    static constexpr uint16_t lcrOffset = 3, mcrOffset = 4, msrOffset = 6;
    static constexpr uint16_t portCount = 8;
    static constexpr uint8_t lcrBreak = 0x40;
    static constexpr uint8_t mcrDtr = 0x01, mcrRts = 0x02;
    static constexpr uint8_t msrDeltaDsr = 0x02, msrDsr = 0x20;

    explicit Uart8250(std::unique_ptr<SerialHost> host, PortLog* log = nullptr);

    uint8_t read(uint16_t offset, const DsrOverride& override = {});
    void write(uint16_t offset, uint8_t value, int64_t nowNs);
    // Key up (DTR on), PTT off (RTS off), break off; registers never written are left alone so an
    // unused port keeps its lines as they were.
    void safeOutputs(int64_t nowNs);

    // Its DSR is a real line's (see SerialHost::live).
    bool live() const { return host_->live(); }
    uint8_t lcr() const { return lcr_.value(); }
    uint8_t mcr() const { return mcr_.value(); }
    bool lcrWritten() const { return lcr_.written(); }
    bool mcrWritten() const { return mcr_.written(); }

private:
    std::unique_ptr<SerialHost> host_;
    PortLog* log_;
    OutputRegister lcr_, mcr_;
    uint64_t lastChangeCount_;
    bool lastDsr_;
};

}  // namespace platform
