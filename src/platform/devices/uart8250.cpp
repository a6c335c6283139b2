/*
 * Turns register accesses into line states on a serial host. A write goes on to the log and the
 * host only if the output register's own write returns true. A modem-status read compares DSR with
 * what the previous such read saw and then stores the new state, so each read affects the next.
 */
#include "platform/devices/uart8250.h"

#include "platform/devices/port_log.h"

namespace platform {

Uart8250::Uart8250(std::unique_ptr<SerialHost> host, PortLog* log)
    : host_(std::move(host)),
      log_(log),
      lastChangeCount_(host_->dsrChangeCount()),
      lastDsr_(host_->dsr()) {}

uint8_t Uart8250::read(uint16_t offset, const DsrOverride& override) {
    switch (offset) {
        case lcrOffset: return lcr_.value();
        case mcrOffset: return mcr_.value();
        case msrOffset: {
            uint64_t count = host_->dsrChangeCount();
            bool dsr = override.level ? *override.level : host_->dsr();
            // The level test catches changes of an overriding level, which the host cannot count.
            bool delta = override.tone || count != lastChangeCount_ || dsr != lastDsr_;
            lastChangeCount_ = count;
            lastDsr_ = dsr;
            return static_cast<uint8_t>((dsr ? msrDsr : 0) | (delta ? msrDeltaDsr : 0));
        }
        default: return 0;
    }
}

void Uart8250::write(uint16_t offset, uint8_t value, int64_t nowNs) {
    if (offset == lcrOffset) {
        bool breakWas = (lcr_.value() & lcrBreak) != 0;
        bool first = !lcr_.written();
        if (!lcr_.write(value)) return;
        if (log_) log_->registerValue(nowNs, "LCR", value);
        bool breakNow = (value & lcrBreak) != 0;
        // The first write always reaches the host, even with break clear; later ones only when the
        // break bit flips, so 0x03 to 0x43 does and 0x03 to 0x1B does not.
        if (first || breakNow != breakWas) host_->setBreak(breakNow);
    } else if (offset == mcrOffset) {
        if (!mcr_.write(value)) return;
        if (log_) log_->registerValue(nowNs, "MCR", value);
        host_->setModemControl((value & mcrDtr) != 0, (value & mcrRts) != 0);
    }
}

void Uart8250::safeOutputs(int64_t nowNs) {
    if (mcr_.written())
        write(mcrOffset, static_cast<uint8_t>((mcr_.value() | mcrDtr) & ~mcrRts), nowNs);
    if (lcr_.written()) write(lcrOffset, static_cast<uint8_t>(lcr_.value() & ~lcrBreak), nowNs);
}

}  // namespace platform
