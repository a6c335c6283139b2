#include <cstdint>

#include "controls/status_line.h"
#include "input/simulation.h"
#include "platform/machine.h"
#include "receiver/receive_step.h"
#include "receiver/receiver_state.h"
#include "startup/program_state.h"
#include "transmitter/keyer.h"
#include "transmitter/keying_options.h"
#include "transmitter/transmitter.h"
#include "transmitter/transmitter_state.h"

namespace didah {

namespace {

constexpr uint8_t kKeyLine = 0x01;
constexpr uint8_t kPtt = 0x02;
constexpr uint8_t kBreak = 0x40;
constexpr int16_t kLastTextLogEntry = 12010;
constexpr int64_t kBurstNs = 2'000'000'000;

void appendLineBreakEntry(int16_t code) {
    if (logs.textLogCount < 0 || logs.textLogCount >= kLastTextLogEntry) return;
    logs.textLogCount = static_cast<int16_t>(logs.textLogCount + 1);
    logs.textLog[static_cast<size_t>(logs.textLogCount)] = code;
}

void programTimer(uint8_t low, uint8_t high) {
    platform::outPort(kTimerControlPort, 0xB6);
    platform::outPort(kTimerChannel2Port, low);
    platform::outPort(kTimerChannel2Port, high);
}

// Waits by the clock. A key typed meanwhile stays in the type-ahead buffer for the transmitter,
// so once one waits the rest of the time passes in empty passes instead.
void holdFor(int64_t durationNs) {
    const int64_t deadline = platform::machineTimeNs() + durationNs;
    while (platform::machineTimeNs() < deadline) {
        if (platform::idleUntil(deadline)) return;
        const int64_t left = deadline - platform::machineTimeNs();
        if (left <= 0) return;
        const int64_t passes = (left + platform::emptyPassCostNs - 1) / platform::emptyPassCostNs;
        platform::emptyPasses(static_cast<int32_t>(passes < 1000 ? passes : 1000));
    }
}

}  // namespace

void toggleRxTx() {
    tx.fileTxEnded = 0;
    // A transmission is the operator's unless a request says it began it (after this switch).
    tx.remoteTx = 0;
    tx.remotePttHeld = 0;
    tx.remoteTxEnded = 0;
    if (run.txMode == 0) {
        run.txMode = 1;
        tx.leadTicksLeft = leadTicksFor(tx.pttLeadMs);
        // The key line starts where the keyer is about to put it: up, unless a mark cut short by
        // the last switch resumes. PTT then never comes on over a stray key-down level.
        const bool resumesMark = tx.txKey == 1 && cfg.toneKeying == 0;
        ports.controlBits = static_cast<uint8_t>(ports.controlBits | kPtt | kKeyLine);
        if (resumesMark) {
            ports.controlBits = static_cast<uint8_t>(ports.controlBits & ~kKeyLine);
            tx.leadTicksLeft = 0;
        }
        if (cfg.toneKeying == 1) platform::outPort(ports.comLcrPort, kBreak);
    } else {
        run.txMode = 0;
        tx.automaticTx = 0;
        // Receiving leaves every keying output up: no transmitter stays keyed by accident.
        ports.controlBits = static_cast<uint8_t>((ports.controlBits & ~kPtt) | kKeyLine);
        platform::outPort(ports.comLcrPort, 0x00);
        speakerGate(false);
        recomputeReceiveThresholds();
    }
    platform::outPort(ports.lptBase, ports.controlBits);
    if (ports.interfacePowered != 1) platform::outPort(ports.comMcrPort, ports.controlBits);
    platform::reportTransmitting(run.txMode == 1);
    if (rx.memorising == 1) {
        appendLineBreakEntry(13);
        appendLineBreakEntry(10);
    }
    drawStatusLine();
}

void toneBurst() {
    if (run.txMode == 1) return;
    programTimer(0xAA, 0x02);  // 682: 1749.5 Hz
    if (ports.baycomMode == 1) {
        platform::outPort(ports.comMcrPort, 0x03);
        platform::outPort(ports.comLcrPort, kBreak);
    }
    if (cfg.toneKeying == 1) platform::outPort(ports.comLcrPort, kBreak);
    rx.rawSample = 1;
    inputSidetone();
    holdFor(kBurstNs);
    rx.rawSample = 0;
    inputSidetone();
    if (ports.baycomMode == 1) {
        // The modem goes back to its receive state (DTR on, TXD held positive); left with both
        // lines off it would stay deaf until the next transmission ended.
        platform::outPort(ports.comMcrPort, 0x01);
        platform::outPort(ports.comLcrPort, kBreak);
    } else if (cfg.toneKeying == 1) {
        platform::outPort(ports.comLcrPort, 0x00);
    }
    // Back to the sidetone: 1492 (800 Hz) unless another pitch was chosen.
    programTimer(static_cast<uint8_t>(tx.sidetoneDivisor & 0xFF), static_cast<uint8_t>((tx.sidetoneDivisor >> 8) & 0xFF));
}

}  // namespace didah
