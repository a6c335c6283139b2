// Lines inverted between a port's register and the wire, for keying interfaces wired the other
// way round (the common transistor and optocoupler ones key on DTR on and take PTT on RTS on).
// The port option names them after the device: "/dev/ttyUSB0,invert=dtr,rts" or
// "/dev/parport0,invert=pin2". The registers, and so the port log, keep the program's view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct SerialInversion {
    bool dtr = false, rts = false, txd = false;
    bool any() const { return dtr || rts || txd; }
};

struct ParallelInversion {
    bool pin2 = false, pin3 = false;
    bool any() const { return pin2 || pin3; }
    // The data bits that are inverted (bit 0 pin 2, bit 1 pin 3).
    uint8_t mask() const { return static_cast<uint8_t>((pin2 ? 0x01 : 0) | (pin3 ? 0x02 : 0)); }
};

template <typename Inversion>
struct PortOption {
    std::string device;
    Inversion invert;
};

// "DEV" or "DEV,invert=LINE[,LINE...]" (LINE: dtr, rts, txd / pin2, pin3; "+" joins them too).
// nullopt with `error` set when the value cannot be read.
std::optional<PortOption<SerialInversion>> parseSerialPortOption(const std::string& value, std::string* error);
std::optional<PortOption<ParallelInversion>> parseParallelPortOption(const std::string& value,
                                                                     std::string* error);

// "DTR, RTS inverted", or "" when no line is.
std::string describeInversion(const SerialInversion& invert);
std::string describeInversion(const ParallelInversion& invert);

}  // namespace platform
