// The PC's I/O port space: routes inPort/outPort to the device at each address. COM1 0x3F8 and
// COM2 0x2F8 (8 ports each), LPT1 0x378 and LPT2 0x3BC (3 ports each), the timer at 0x42/0x43
// and the speaker gate at 0x61. Any other port reads 0xFF and ignores writes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/devices/parallel_port.h"
#include "platform/devices/pc_speaker.h"
#include "platform/devices/port_log.h"
#include "platform/devices/recorded_signal.h"
#include "platform/devices/uart8250.h"
#include "platform/runtime.h"

namespace platform {

class PortBus {
public:
    static constexpr uint16_t com1Base = 0x3F8, com2Base = 0x2F8;
    static constexpr uint16_t lpt1Base = 0x378, lpt2Base = 0x3BC;

    struct Hosts {
        std::unique_ptr<SerialHost> com1, com2;
        std::unique_ptr<ParallelHost> lpt1, lpt2;
        std::vector<std::unique_ptr<SpeakerHost>> speaker;
        std::unique_ptr<LiveSignal> audioIn;  // when set, it plays instead of the signal
    };

    // Every port unconnected, no log, no signal.
    PortBus();
    // Missing hosts are unconnected. The log is moved in before the devices that write to it.
    PortBus(Hosts hosts, PortLog log, const std::vector<int16_t>& signal);
    PortBus(const PortBus&) = delete;
    PortBus& operator=(const PortBus&) = delete;

    uint8_t in(uint16_t port, int64_t nowNs);
    void out(uint16_t port, uint8_t value, int64_t nowNs);
    // True when writing `value` to `port` would change a serial or parallel output register.
    bool changesLine(uint16_t port, uint8_t value);
    // True when writing `value` to `port` would change the tone of a speaker that sounds it at
    // once (the sound card, the PC speaker).
    bool changesSoundHeard(uint16_t port, uint8_t value) const;
    // True when reading `port` samples a real input line (a tty's DSR, a ppdev's pins), which is
    // read as it is at that moment.
    bool readsLiveLine(uint16_t port);
    void startSignal(char inputMode, int64_t nowNs) { signal_.start(inputMode, nowNs); }
    bool altHeld(int64_t nowNs) { return signal_.altHeld(nowNs); }
    void advance(int64_t nowNs) { speaker_.advance(nowNs); }
    bool inputEnded(int64_t nowNs) { return signal_.ended(nowNs); }
    // Key up, PTT off, break off, speaker off on every port the program has driven; then the
    // port log and the audio recording are completed and closed (detail::devicesSafeOutputs).
    void safeOutputs(int64_t nowNs);

private:
    // The device and register offset behind a port, if any.
    Uart8250* uartAt(uint16_t port, uint16_t& offset);
    ParallelPort* parallelAt(uint16_t port, uint16_t& offset);

    PortLog log_;
    std::array<std::unique_ptr<Uart8250>, 2> uarts_;
    std::array<std::unique_ptr<ParallelPort>, 2> lpts_;
    PcSpeaker speaker_;
    RecordedSignal signal_;
};

}  // namespace platform
