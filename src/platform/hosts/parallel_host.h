// What a parallel port's pins are wired to: a ppdev device, a test fake, or nothing.
#pragma once

#include <cstdint>

namespace platform {

class ParallelHost {
public:
    virtual ~ParallelHost() = default;
    // Data pins 2..9 (bit 0 = pin 2).
    virtual void writeData(uint8_t value) = 0;
    // Levels of the status input pins, 1 = high, at the bit positions of the status register:
    // bit 3 pin 15, bit 4 pin 13, bit 5 pin 12, bit 6 pin 10, bit 7 pin 11. Other bits ignored.
    // The levels are the electrical ones: the port's inversion of pin 11 is the device's job.
    virtual uint8_t statusPins() = 0;
    // Real pins, read as they are at the moment of the read (ppdev): in real time, the read waits
    // for its moment of machine time.
    virtual bool live() const { return false; }
};

}  // namespace platform
