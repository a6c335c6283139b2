#include "transmitter/keyer.h"

#include <cstdint>

#include "pc/pc_outputs.h"
#include "platform/machine.h"
#include "state/program_state.h"
#include "transmitter/transmit_queue.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace didah {

namespace {

constexpr int kShortDelayPasses = 15;

int16_t plusOne(int16_t value) { return static_cast<int16_t>(value + 1); }

bool pauseIsEven() { return tx.keyingDurations[static_cast<size_t>(tx.durationIndex)] == tx.txUnit; }

void appendSlot(int16_t& n, int16_t level) {
    // The longest table entry needs about thirty slots; a longer string is cut, never written
    // past the pattern.
    if (n + 1 >= static_cast<int>(tx.unitPattern.size())) return;
    n = plusOne(n);
    tx.unitPattern[static_cast<size_t>(n)] = level;
}

void traceColumn() {
    const int x = run.traceX;
    platform::preset(x, 18);
    if (tx.txKey == 1) platform::pset(x, 20);
    else platform::preset(x, 20);
}

}  // namespace

void buildUnitPattern(std::string_view elements) {
    tx.txCharCount = plusOne(tx.txCharCount);
    int16_t n = 0;
    for (const char e : elements) {
        if (e == 'P') {
            tx.txDotCount = plusOne(tx.txDotCount);
            appendSlot(n, 1);
            appendSlot(n, 0);
        } else if (e == 'L') {
            tx.txDashCount = plusOne(tx.txDashCount);
            for (int i = 0; i < 3; ++i) appendSlot(n, 1);
            appendSlot(n, 0);
        } else if (e == 'S') {
            tx.txSpaceCount = plusOne(tx.txSpaceCount);
            const int slots = pauseIsEven() ? 3 : 4;
            for (int i = 0; i < slots; ++i) appendSlot(n, 0);
        }
    }
    const int endSlots = pauseIsEven() ? 2 : 3;
    for (int i = 0; i < endSlots; ++i) appendSlot(n, 0);
    tx.unitCount = n;
    tx.unitPos = 0;
    tx.unitTicks = 0;
    tx.patternActive = 1;
}

void buildPlainPattern(int16_t downSlots, int16_t upSlots) {
    int16_t n = 0;
    for (int i = 0; i < downSlots; ++i) appendSlot(n, 1);
    for (int i = 0; i < upSlots; ++i) appendSlot(n, 0);
    tx.unitCount = n;
    tx.unitPos = 0;
    tx.unitTicks = 0;
    tx.patternActive = 1;
}

void keyStep() {
    if (tx.keyingDurations[static_cast<size_t>(tx.durationIndex)] > tx.unitTicks) {
        tx.unitTicks = plusOne(tx.unitTicks);
        // A run too long for 16 bits stays at the largest length rather than changing its sign
        // in the element log.
        if (tx.txRunLength < INT16_MAX) tx.txRunLength = plusOne(tx.txRunLength);
        platform::emptyPasses(cfg.delayCount);
        return;
    }
    // The advancing pass: the unit just counted is over. Every slot, the last one included,
    // lasts its full unit; the pass after the last slot ends the character.
    tx.durationIndex = plusOne(tx.durationIndex);
    if (tx.durationIndex > 11) tx.durationIndex = 0;
    tx.unitTicks = 0;
    if (tx.unitPos >= tx.unitCount) {
        tx.patternActive = 0;
        return;
    }
    tx.txUnitCount = plusOne(tx.txUnitCount);
    tx.unitPos = plusOne(tx.unitPos);
    tx.txKey = tx.unitPattern[static_cast<size_t>(tx.unitPos)];
    if (tx.txKey != tx.txLastKey) {
        appendElement(tx.txLastKey == 1 ? tx.txRunLength : static_cast<int16_t>(-tx.txRunLength));
        tx.txLastKey = tx.txKey;
        tx.txRunLength = 0;
    }
}

void writeKeyingOutputs() {
    // After a switch to receiving inside this pass the rest of the pass keeps everything up:
    // the transmitter is never left keyed until the next transmission.
    const bool keyed = tx.txKey == 1 && run.txMode == 1;
    platform::keyedTone(keyed);

    if (!keyed) speakerGate(false);
    else if (cfg.sidetoneOff == 0) speakerGate(true);

    if (ports.baycomMode == 1) {
        // Once receiving, the modem gets its receive state right away rather than RTS again.
        writeBaycom(run.txMode == 0 ? kBaycomReceive : keyed ? kBaycomKeyDown : kBaycomKeyUp);
        return;
    }
    if (cfg.toneKeying == 0) {
        if (keyed) ports.controlBits = static_cast<uint8_t>(ports.controlBits & ~kKeyLine);
        else ports.controlBits = static_cast<uint8_t>(ports.controlBits | kKeyLine);
        writeBreak(keyed);
    }
    writeControlBits();
}

void transmitStep() {
    for (;;) {
        if (run.txMode == 0) {
            if (ports.baycomMode == 1) writeBaycom(kBaycomReceive);
            return;
        }
        if (tx.leadTicksLeft > 0) {
            // PTT is on and the key stays up until the transmitter has had its lead time.
            tx.leadTicksLeft = static_cast<int16_t>(tx.leadTicksLeft - 1);
            platform::emptyPasses(cfg.delayCount);
            writeKeyingOutputs();
            platform::tickCostRest(0);
            continue;
        }
        sourceStep();
        if (tx.patternActive == 1) {
            keyStep();
        } else if (!dequeueStep()) {
            run.traceX = 0;
        }
        traceColumn();
        platform::emptyPasses(kShortDelayPasses);
        run.traceX = plusOne(run.traceX);
        if (run.traceX > 639) run.traceX = 0;
        writeKeyingOutputs();
        // The short delay is part of the pass's own work, so a counting pass lasts one tick and
        // the keyed speed is the one the unit says. Events pressed meanwhile run here at the latest.
        platform::tickCostRest(kShortDelayPasses);
    }
}

}  // namespace didah
