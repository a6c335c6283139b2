#include "receiver/speed_sync.h"

#include <cstdint>
#include <utility>

#include "platform/machine.h"
#include "receiver/receive_step.h"
#include "receiver/receiver_state.h"
#include "startup/program_state.h"
#include "transmitter/transmitter.h"
#include "transmitter/transmitter_state.h"

namespace didah {

namespace {

// A count that stops at the largest length, so a silence of minutes cannot wrap negative and
// be logged as a mark.
void countTick() {
    if (rx.syncRun < INT16_MAX) rx.syncRun = static_cast<int16_t>(rx.syncRun + 1);
}

}  // namespace

void syncStep() {
    rx.filterCount = 2;
    if (rx.syncState == 1 && rx.keyDown == 1) {
        rx.syncState = 2;
        rx.syncIndex = 1;
        rx.syncRun = 0;
    }
    if (rx.syncState == 2) {
        if (rx.keyDown == 1) {
            countTick();
        } else {
            appendElement(rx.syncRun);
            rx.syncMarks[static_cast<size_t>(rx.syncIndex)] = rx.syncRun;
            rx.syncRun = 0;
            rx.syncState = 3;
        }
    }
    if (rx.syncState == 3) {
        if (rx.keyDown == 0) {
            countTick();
        } else {
            rx.syncSpaces[static_cast<size_t>(rx.syncIndex)] = rx.syncRun;
            appendElement(static_cast<int16_t>(-rx.syncRun));
            rx.syncRun = 0;
            rx.syncIndex = static_cast<int16_t>(rx.syncIndex + 1);
            rx.syncState = 2;
            if (rx.syncIndex > 5) {
                rx.syncState = 0;
                rx.syncRequested = 0;
                estimateUnit();
            }
        }
    }
}

void estimateUnit() {
    auto& marks = rx.syncMarks;
    auto& spaces = rx.syncSpaces;
    for (size_t i = 1; i <= 5; ++i) {
        for (size_t j = i + 1; j <= 5; ++j) {
            if (marks[i] > marks[j]) std::swap(marks[i], marks[j]);
            if (spaces[i] > spaces[j]) std::swap(spaces[i], spaces[j]);
        }
    }
    if (marks[5] - marks[1] < marks[2]) {
        rx.syncState = 1;
        return;
    }
    rx.rxUnit = static_cast<int16_t>(marks[5] / 3 + 1);
    if (rx.rxUnit > 5 && rx.rxUnit < 60) {
        platform::print(" ^ ");
        rx.reducedCharEnd = spaces[2] < rx.rxUnit - rx.rxUnit / 5 ? 1 : 0;
        recomputeReceiveThresholds();
        if (rx.txFollowsRx == 1) {
            tx.txUnit = rx.rxUnit;
            applyTxUnit();
        }
    } else {
        rx.syncState = 1;
    }
}

}  // namespace didah
