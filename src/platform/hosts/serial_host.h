// What a serial port's modem lines are wired to: a Linux tty, a test fake, or nothing.
#pragma once

#include <cstdint>

namespace platform {

class SerialHost {
public:
    virtual ~SerialHost() = default;
    virtual void setModemControl(bool dtr, bool rts) = 0;
    virtual void setBreak(bool on) = 0;
    // The DSR input level (true = asserted).
    virtual bool dsr() = 0;
    // How many times DSR has changed since the host was connected; it only grows, so a reader
    // notices changes that came and went between two of its reads.
    virtual uint64_t dsrChangeCount() = 0;
    // A real line, whose DSR is read as it is at the moment of the read (a tty): in real time,
    // the read waits for its moment of machine time.
    virtual bool live() const { return false; }
};

}  // namespace platform
