/*
 * Models the port's registers between the program and a host that has the pins. Data writes pass
 * through data_, which drops repeats before they reach the log and the host; status reads are put
 * together from the host's pins.
 */
#include "platform/devices/parallel_port.h"

#include "platform/devices/port_log.h"

namespace platform {

ParallelPort::ParallelPort(std::unique_ptr<ParallelHost> host, PortLog* log)
    : host_(std::move(host)), log_(log) {}

uint8_t ParallelPort::read(uint16_t offset, std::optional<bool> busy) {
    if (offset == dataOffset) return data_.value();
    if (offset != statusOffset) return 0;
    uint8_t pins = host_->statusPins();
    auto status = static_cast<uint8_t>(pins & 0x78);
    // Pin 11 is inverted: pins 0xF8 read as 0x78, and pins 0x78 as 0xF8.
    bool busyBit = busy ? *busy : (pins & 0x80) == 0;
    return static_cast<uint8_t>(status | (busyBit ? statusBusy : 0));
}

void ParallelPort::write(uint16_t offset, uint8_t value, int64_t nowNs) {
    if (offset != dataOffset || !data_.write(value)) return;
    if (log_) log_->registerValue(nowNs, "LPT", value);
    host_->writeData(value);
}

void ParallelPort::safeOutputs(int64_t nowNs) {
    // Going through write() logs the change and skips it when the outputs are already safe: 0x02
    // becomes 0x01, while 0x01 sends nothing.
    if (data_.written())
        write(dataOffset, static_cast<uint8_t>((data_.value() | dataKey) & ~dataPtt), nowNs);
}

}  // namespace platform
