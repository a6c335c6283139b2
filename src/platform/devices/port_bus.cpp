#include "platform/devices/port_bus.h"

#include "platform/devices/bios_keyboard.h"
#include "platform/time_base.h"

#include "platform/hosts/host_factory.h"
#include "platform/hosts/null_parallel_host.h"
#include "platform/hosts/null_serial_host.h"
#include "platform/station_status.h"

namespace platform {

namespace {

std::unique_ptr<PortBus>& currentBus() {
    static std::unique_ptr<PortBus> bus = std::make_unique<PortBus>();
    return bus;
}

template <typename Host, typename Null>
std::unique_ptr<Host> orNull(std::unique_ptr<Host> host) {
    if (host) return host;
    return std::make_unique<Null>();
}

PortBus& portBus() { return *currentBus(); }

}  // namespace

PortBus::PortBus() : PortBus(Hosts{}, PortLog{}, {}) {}

PortBus::PortBus(Hosts hosts, PortLog log, const std::vector<int16_t>& signal)
    : log_(std::move(log)),
      uarts_{std::make_unique<Uart8250>(orNull<SerialHost, NullSerialHost>(std::move(hosts.com1)),
                                        &log_),
             std::make_unique<Uart8250>(orNull<SerialHost, NullSerialHost>(std::move(hosts.com2)),
                                        &log_)},
      lpts_{std::make_unique<ParallelPort>(
                orNull<ParallelHost, NullParallelHost>(std::move(hosts.lpt1)), &log_),
            std::make_unique<ParallelPort>(
                orNull<ParallelHost, NullParallelHost>(std::move(hosts.lpt2)), &log_)},
      speaker_(std::move(hosts.speaker), &log_),
      signal_(hosts.audioIn ? RecordedSignal(std::move(hosts.audioIn)) : RecordedSignal(signal)) {}

Uart8250* PortBus::uartAt(uint16_t port, uint16_t& offset) {
    const uint16_t bases[2] = {com1Base, com2Base};
    for (int i = 0; i < 2; ++i) {
        if (port >= bases[i] && port < bases[i] + Uart8250::portCount) {
            offset = static_cast<uint16_t>(port - bases[i]);
            return uarts_[i].get();
        }
    }
    return nullptr;
}

ParallelPort* PortBus::parallelAt(uint16_t port, uint16_t& offset) {
    const uint16_t bases[2] = {lpt1Base, lpt2Base};
    for (int i = 0; i < 2; ++i) {
        if (port >= bases[i] && port < bases[i] + ParallelPort::portCount) {
            offset = static_cast<uint16_t>(port - bases[i]);
            return lpts_[i].get();
        }
    }
    return nullptr;
}

uint8_t PortBus::in(uint16_t port, int64_t nowNs) {
    uint16_t offset = 0;
    if (Uart8250* uart = uartAt(port, offset)) {
        // Only a modem-status read samples the signal: the other registers do not move with it.
        return uart->read(offset, offset == Uart8250::msrOffset ? signal_.dsr(nowNs) : DsrOverride{});
    }
    if (ParallelPort* lpt = parallelAt(port, offset))
        return lpt->read(offset, offset == ParallelPort::statusOffset ? signal_.busy(nowNs)
                                                                      : std::nullopt);
    if (port == PcSpeaker::gatePort || port == PcSpeaker::timerDataPort ||
        port == PcSpeaker::timerControlPort)
        return speaker_.read(port);
    return 0xFF;
}

void PortBus::out(uint16_t port, uint8_t value, int64_t nowNs) {
    uint16_t offset = 0;
    if (Uart8250* uart = uartAt(port, offset))
        uart->write(offset, value, nowNs);
    else if (ParallelPort* lpt = parallelAt(port, offset))
        lpt->write(offset, value, nowNs);
    else
        speaker_.write(port, value, nowNs);  // ignores ports that are not its own
}

bool PortBus::changesLine(uint16_t port, uint8_t value) {
    uint16_t offset = 0;
    if (Uart8250* uart = uartAt(port, offset)) {
        if (offset == Uart8250::lcrOffset) return !uart->lcrWritten() || uart->lcr() != value;
        if (offset == Uart8250::mcrOffset) return !uart->mcrWritten() || uart->mcr() != value;
        return false;
    }
    if (ParallelPort* lpt = parallelAt(port, offset))
        return offset == ParallelPort::dataOffset && (!lpt->dataWritten() || lpt->data() != value);
    return false;
}

bool PortBus::changesSoundHeard(uint16_t port, uint8_t value) const {
    return speaker_.soundsAtOnce() && speaker_.changesSound(port, value);
}

bool PortBus::readsLiveLine(uint16_t port) {
    uint16_t offset = 0;
    // A sound card's tone on the line is not counted: its backlog lets a look come early, and a
    // look that finds the card late waits by itself (AudioInput).
    if (Uart8250* uart = uartAt(port, offset))
        return offset == Uart8250::msrOffset && uart->live();
    if (ParallelPort* lpt = parallelAt(port, offset))
        return offset == ParallelPort::statusOffset && lpt->live();
    return false;
}

void PortBus::safeOutputs(int64_t nowNs) {
    for (auto& uart : uarts_) uart->safeOutputs(nowNs);
    for (auto& lpt : lpts_) lpt->safeOutputs(nowNs);
    speaker_.safeOutputs(nowNs);
    log_.close();
}

uint8_t inPort(uint16_t port) {
    // In real time machine time runs ahead of the wall clock between the moments that have to
    // be on time: a real input line is read when its moment has come, not before.
    if (!detail::timeBase.virtualTime && portBus().readsLiveLine(port)) detail::catchUpToRead();
    return portBus().in(port, machineTimeNs());
}

void outPort(uint16_t port, uint8_t value) {
    // A key or PTT line that changes, or a tone that is heard, waits for its moment, so its
    // edges are as exact as the clock.
    if (!detail::timeBase.virtualTime &&
        (portBus().changesLine(port, value) || portBus().changesSoundHeard(port, value)))
        detail::catchUpWithWallClock();
    portBus().out(port, value, machineTimeNs());
}

void startSignal(char inputMode) {
    setInputMode(inputMode);
    detail::setStraightKey(inputMode == '3');
    portBus().startSignal(inputMode, machineTimeNs());
}

bool signalAltHeld() { return portBus().altHeld(machineTimeNs()); }

namespace detail {

void resetDevices(MachineConfig& config) {
    auto& bus = currentBus();
    // The old bus goes first: its log and recording are completed before a file of the same
    // name is opened again.
    bus = std::make_unique<PortBus>();
    PortLog log;
    if (!config.portLogFile.empty()) log = PortLog(config.portLogFile);
    PortBus::Hosts hosts;
    hosts.speaker = connectSpeakerHosts(config.speaker, config.audioOut, std::move(config.speakerHost));
    holdPortLines(config.holdPortLines);
    hosts.com1 = config.com1Host ? std::move(config.com1Host) : connectSerialHost("COM1", "--com1", config.com1);
    hosts.com2 = config.com2Host ? std::move(config.com2Host) : connectSerialHost("COM2", "--com2", config.com2);
    hosts.lpt1 = connectParallelHost("LPT1", "--lpt1", config.lpt1);
    hosts.lpt2 = connectParallelHost("LPT2", "--lpt2", config.lpt2);
    hosts.audioIn = std::move(config.audioInputHost);
    bus = std::make_unique<PortBus>(std::move(hosts), std::move(log),
                                    config.hasSignal ? config.signal : std::vector<int16_t>{});
}

void devicesAdvance(int64_t nowNs) { portBus().advance(nowNs); }

bool devicesInputEnded(int64_t nowNs) { return portBus().inputEnded(nowNs); }

void devicesSafeOutputs() { portBus().safeOutputs(machineTimeNs()); }

}  // namespace detail

}  // namespace platform
