#include "receiver/receive_step.h"

#include <algorithm>
#include <cstdint>

#include "controls/status_line.h"
#include "platform/machine.h"
#include "receiver/morse_tables.h"
#include "receiver/receiver_state.h"
#include "receiver/speed_sync.h"
#include "receiver/speed_tracking.h"
#include "receiver/text_output.h"
#include "startup/program_state.h"
#include "transmitter/transmitter.h"
#include "transmitter/transmitter_state.h"

namespace didah {

namespace {

// A threshold that would not fit in 16 bits stays at the largest length instead of wrapping
// negative: an absurdly long unit then never ends a character rather than ending it at once.
int16_t saturate(int value) {
    return static_cast<int16_t>(std::clamp(value, INT16_MIN, INT16_MAX));
}

// Histogram cells stop at the largest count instead of wrapping negative after a long run.
void countLength(std::array<int16_t, 501>& histogram, int16_t length) {
    if (static_cast<uint16_t>(length) < 500) {
        int16_t& cell = histogram[static_cast<size_t>(length)];
        if (cell < INT16_MAX) ++cell;
    }
}

void persistenceFilter() {
    const int16_t disagreeing = rx.keyDown == 0 ? 1 : 0;
    if (rx.rawSample == disagreeing) {
        rx.filterRun = static_cast<int16_t>(rx.filterRun + 1);
        if (rx.filterRun > rx.filterCount) {
            rx.keyDown = disagreeing;
            rx.filterRun = 0;
        }
    } else {
        rx.filterRun = 0;
    }
}

void traceColumn() {
    const int x = run.traceX;
    if (rx.rawSample == 1) platform::pset(x, 18);
    else platform::preset(x, 18);
    if (rx.keyDown == 1) platform::pset(x, 20);
    else platform::preset(x, 20);
    run.traceX = static_cast<int16_t>(run.traceX + 1);
    if (run.traceX > 639) run.traceX = 0;
}

void markTick() {
    if (rx.prevKeyDown == 0) {
        if (trackSpeed) trackGap(rx.runLength, rx.charDone == 0);
        countLength(rx.spaceHistogram, rx.runLength);
        appendElement(static_cast<int16_t>(-rx.runLength));
        rx.runLength = 1;
        rx.charDone = rx.blank1Done = rx.blank2Done = rx.blank3Done = 0;
    } else if (rx.runLength <= 999) {
        rx.runLength = static_cast<int16_t>(rx.runLength + 1);
    } else {
        rx.runLength = 999;
    }
}

void markEnd() {
    char element = 0;
    // Tracking may lengthen the first-blank limit for a widely spaced sender; a mark is too
    // long from five units on all the same.
    const int tooLong = trackSpeed ? 5 * rx.rxUnit : rx.rxUnit + rx.wordGapLimit;
    if (rx.runLength > tooLong) {
        rx.elementCount = 0;
        rx.charElements.clear();
    } else {
        element = rx.runLength > rx.dashLimit ? 'L' : 'P';
        rx.charElements.push_back(element);
        rx.elementCount = static_cast<int16_t>(rx.elementCount + 1);
        if (rx.elementCount >= 10) {
            rx.elementCount = 10;
            rx.charElements.assign(" > ");
        }
        rx.charDone = 0;
    }
    countLength(rx.markHistogram, rx.runLength);
    appendElement(rx.runLength);
    if (trackSpeed) trackMark(rx.runLength, element);
    rx.runLength = 1;
}

void gapTick() {
    rx.runLength = static_cast<int16_t>(rx.runLength + 1);
    if (rx.runLength < rx.charEndLimit) return;
    if (rx.charDone == 0) {
        decodeCharacter();
        rx.charElements.clear();
        rx.charDone = 1;
        rx.elementCount = 0;
        emitCharacter(rx.decodedText);
        if (tx.responderOn == 1) responderTest(rx.decodedText);
        return;
    }
    if (rx.runLength > rx.wordGapLimit && rx.blank1Done == 0) {
        emitBlank();
        rx.blank1Done = 1;
    }
    if (rx.runLength > rx.longGapLimit && rx.blank2Done == 0) {
        emitBlank();
        rx.blank2Done = 1;
    }
    if (rx.runLength > rx.pauseLimit) {
        if (rx.blank3Done == 0) {
            emitBlank();
            rx.blank3Done = 1;
        }
        responderReset();
    }
    if (rx.runLength > 999) {
        rx.runLength = 999;
        if (tx.beaconType > 0) beaconTest();
    }
}

void normalReceiveStep() {
    if (rx.keyDown == 1) markTick();
    else if (rx.prevKeyDown == 1) markEnd();
    else gapTick();
    rx.prevKeyDown = rx.keyDown;
    screenFullTest();
}

}  // namespace

void receiveStep() {
    persistenceFilter();
    traceColumn();
    rx.paceCount = cfg.delayCount;
    if (rx.syncState != 0) syncStep();
    else normalReceiveStep();
    // The tick's own work, then the calibrated burn; both are step boundaries for events.
    platform::tickCost();
    platform::emptyPasses(rx.paceCount);
    if (rx.paceCount > 0) rx.paceCount = 0;
}

void recomputeCharEnd() {
    rx.charEndLimit = rx.reducedCharEnd == 1 ? rx.rxUnit : rx.dashLimit;
    rx.charEndHalf = static_cast<int16_t>(rx.charEndLimit / 2);
    rx.dashLimitHalf = static_cast<int16_t>(rx.dashLimit / 2);
}

void recomputeReceiveLimits() {
    rx.dashLimit = saturate(2 * rx.rxUnit);
    rx.wordGapLimit = saturate(4 * rx.rxUnit);
    rx.longGapLimit = saturate(16 * rx.rxUnit);
    rx.pauseLimit = saturate(32 * rx.rxUnit);
    recomputeCharEnd();
}

void recomputeReceiveThresholds() {
    rx.filterCount = static_cast<int16_t>(rx.rxUnit / 4);
    rx.prevKeyDown = 0;
    rx.charDone = 1;
    rx.charElements.clear();
    rx.elementCount = 0;
    recomputeReceiveLimits();
    run.traceX = 0;
    drawTraceRuler();
    drawStatusLine();
    // Whatever set the unit (F2, F9, F10, a synchronisation), tracking goes on from it.
    if (trackSpeed) restartSpeedTracking();
}

void drawTraceRuler() {
    int counter = 0;
    bool lit = true;
    for (int x = 0; x <= 639; ++x) {
        ++counter;
        if (counter > rx.rxUnit) {
            counter = 0;
            lit = !lit;
        }
        if (lit) platform::pset(x, 15);
        else platform::preset(x, 15);
    }
}

}  // namespace didah
