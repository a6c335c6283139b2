// Shift+F2: the unit measured from the sender's first five marks and spaces.
#include <cstdint>
#include <utility>

#include "receiver/receiver_core.h"

namespace didah {

namespace {

// A count that stops at the largest length, so a silence of minutes cannot wrap negative and
// be logged as a mark.
void countTick(int16_t& run) {
    if (run < INT16_MAX) run = static_cast<int16_t>(run + 1);
}

}  // namespace

// State 1 waits for the key, 2 measures a mark and 3 the space after it. The tests follow one
// another without else, so the tick that ends a mark also counts as the first of its space.
void ReceiverCore::syncTick() {
    // Has to precede the estimate, whose report may set the filter length for the new unit.
    rx_.filterCount = 2;
    if (rx_.syncState == 1 && rx_.keyDown == 1) {
        rx_.syncState = 2;
        rx_.syncIndex = 1;
        rx_.syncRun = 0;
    }
    if (rx_.syncState == 2) {
        if (rx_.keyDown == 1) {
            countTick(rx_.syncRun);
        } else {
            reports_->element(rx_.syncRun);
            rx_.syncMarks[static_cast<size_t>(rx_.syncIndex)] = rx_.syncRun;
            rx_.syncRun = 0;
            rx_.syncState = 3;
        }
    }
    if (rx_.syncState == 3) {
        if (rx_.keyDown == 0) {
            countTick(rx_.syncRun);
        } else {
            rx_.syncSpaces[static_cast<size_t>(rx_.syncIndex)] = rx_.syncRun;
            reports_->element(static_cast<int16_t>(-rx_.syncRun));
            rx_.syncRun = 0;
            rx_.syncIndex = static_cast<int16_t>(rx_.syncIndex + 1);
            rx_.syncState = 2;
            if (rx_.syncIndex > 5) {
                // Cleared before the estimate, which puts state 1 back when the measurement cannot
                // be used.
                rx_.syncState = 0;
                rx_.syncRequested = 0;
                estimateUnit();
            }
        }
    }
}

void ReceiverCore::estimateUnit() {
    auto& marks = rx_.syncMarks;
    auto& spaces = rx_.syncSpaces;
    for (size_t i = 1; i <= 5; ++i) {
        for (size_t j = i + 1; j <= 5; ++j) {
            if (marks[i] > marks[j]) std::swap(marks[i], marks[j]);
            if (spaces[i] > spaces[j]) std::swap(spaces[i], spaces[j]);
        }
    }
    // Marks too alike do not show dots and dashes apart, so measuring starts over: sorted 10 10 11
    // 11 12 gives 2 < 10, while 10 10 11 30 31 gives 21 and passes.
    if (marks[5] - marks[1] < marks[2]) {
        rx_.syncState = 1;
        return;
    }
    // The longest mark is taken as a dash of three units: 31 / 3 + 1 = 11.
    rx_.rxUnit = static_cast<int16_t>(marks[5] / 3 + 1);
    if (rx_.rxUnit > 5 && rx_.rxUnit < 60) {
        // With unit 11 the bound is 11 - 2 = 9: a second-shortest space of 8 makes characters end
        // after one unit instead of two.
        rx_.reducedCharEnd = spaces[2] < rx_.rxUnit - rx_.rxUnit / 5 ? 1 : 0;
        reports_->synchronised();
    } else {
        rx_.syncState = 1;
    }
}

}  // namespace didah
