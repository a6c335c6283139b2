#include <cstdint>

#include "pc/pc_outputs.h"
#include "platform/machine.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "transmitter/keyer.h"
#include "transmitter/keying_options.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace didah {

namespace {

constexpr int64_t kBurstNs = 2'000'000'000;

// The 1750 Hz burst puts PTT on while the station receives; the exit dialogue must know it.
bool burstOnAir = false;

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
        if (cfg.toneKeying == 1) writeBreak(true);
    } else {
        run.txMode = 0;
        tx.automaticTx = 0;
        // Receiving leaves every keying output up: no transmitter stays keyed by accident.
        ports.controlBits = static_cast<uint8_t>((ports.controlBits & ~kPtt) | kKeyLine);
        writeBreak(false);
        speakerGate(false);
        platform::keyedTone(false);
        recomputeReceiveThresholds();
    }
    writeControlBits();
    platform::reportTransmitting(run.txMode == 1);
    if (rx.memorising == 1) {
        logs.appendEntry(13);
        logs.appendEntry(10);
    }
    redrawStatusLine();
}

void toneBurst() {
    if (run.txMode == 1) return;
    programTimer2(kBurstDivisor);  // 1749.5 Hz
    if (ports.baycomMode == 1) writeBaycom(kBaycomKeyUp);
    if (cfg.toneKeying == 1) writeBreak(true);
    rx.rawSample = 1;
    inputSidetone();
    {
        struct OnAir {
            OnAir() { burstOnAir = true; }
            ~OnAir() { burstOnAir = false; }
        } onAir;
        holdFor(kBurstNs);
    }
    rx.rawSample = 0;
    inputSidetone();
    if (ports.baycomMode == 1) {
        // The modem goes back to its receive state (DTR on, TXD held positive); left with both
        // lines off it would stay deaf until the next transmission ended.
        writeBaycom(kBaycomReceive);
    } else if (cfg.toneKeying == 1) {
        writeBreak(false);
    }
    // Back to the sidetone: 1492 (800 Hz) unless another pitch was chosen.
    programTimer2(static_cast<uint16_t>(tx.sidetoneDivisor));
}

void releaseForDialogue() {
    // The parallel port's key up and PTT off, and the speaker, whatever the station was doing.
    platform::outPort(ports.lptBase, kKeyLine);
    speakerGate(false);
    if (run.txMode == 1) {
        // The rest of the character would come out garbled after the pause: it is given up, and
        // the mark cut short is logged as far as it was keyed.
        tx.patternActive = 0;
        tx.txKey = 0;
        if (tx.txLastKey == 1) {
            appendElement(tx.txRunLength);
            tx.txLastKey = 0;
            tx.txRunLength = 0;
        }
        // Off the air beside the ports too: the keyed tone on a sound card, a rig's own keyer and
        // its PTT over CAT.
        platform::keyedTone(false);
        platform::sentTextDropped();
        platform::reportTransmitting(false);
    } else if (!burstOnAir) {
        return;
    }
    burstOnAir = false;
    if (ports.baycomMode == 1) {
        writeBaycom(kBaycomReceive);
        return;
    }
    // Key up and PTT off: DTR on and RTS off, unless RTS and DTR power the interface (mode 2);
    // TXD out of break, be it the key line or tone keying's second PTT.
    if (ports.interfacePowered != 1) platform::outPort(ports.comMcrPort, kKeyLine);
    writeBreak(false);
}

void resumeAfterDialogue() {
    if (run.txMode != 1) return;
    platform::reportTransmitting(true);
    if (cfg.toneKeying == 1) writeBreak(true);
    // The key up with PTT on, as the keyer's next pass would write them; the BayCom keyer
    // leaves pin 3 to the RX/TX switch, so it gets its PTT here.
    writeKeyingOutputs();
    if (ports.baycomMode == 1) platform::outPort(ports.lptBase, static_cast<uint8_t>(ports.controlBits | kKeyLine));
}

}  // namespace didah
