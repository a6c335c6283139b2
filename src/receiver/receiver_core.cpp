#include "receiver/receiver_core.h"

#include <algorithm>
#include <cstdint>

#include "morse/morse_tables.h"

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

}  // namespace

ReceiverCore::ReceiverCore(ReceiverState& state, SpeedTracker& tracker, const bool& tracking,
                           ReceiverReports& reports)
    : rx_(state), t_(tracker), tracking_(tracking), reports_(&reports) {}

void ReceiverCore::filter() {
    const int16_t disagreeing = rx_.keyDown == 0 ? 1 : 0;
    if (rx_.rawSample == disagreeing) {
        rx_.filterRun = static_cast<int16_t>(rx_.filterRun + 1);
        if (rx_.filterRun > rx_.filterCount) {
            rx_.keyDown = disagreeing;
            rx_.filterRun = 0;
        }
    } else {
        rx_.filterRun = 0;
    }
}

void ReceiverCore::markTick() {
    if (rx_.prevKeyDown == 0) {
        int16_t measured = rx_.runLength;
        if (tracking_) {
            // The gap is taken when this mark ends: a noise pulse joins it to the gap after.
            t_.gapPending = true;
            t_.gapBefore = rx_.runLength;
            t_.gapInside = rx_.charDone == 0;
            t_.charDoneBefore = rx_.charDone;
            t_.blank1Before = rx_.blank1Done;
            t_.blank2Before = rx_.blank2Done;
            t_.blank3Before = rx_.blank3Done;
            measured = static_cast<int16_t>(rx_.runLength - t_.joined);
            t_.joined = 0;
        }
        countLength(rx_.spaceHistogram, measured);
        reports_->element(static_cast<int16_t>(-measured));
        rx_.runLength = 1;
        rx_.charDone = rx_.blank1Done = rx_.blank2Done = rx_.blank3Done = 0;
    } else if (rx_.runLength <= 999) {
        rx_.runLength = static_cast<int16_t>(rx_.runLength + 1);
    } else {
        rx_.runLength = 999;
    }
}

void ReceiverCore::markEnd() {
    bool held = false;
    if (tracking_ && t_.gapPending) {
        if (isNoisePulse(rx_.runLength)) {
            joinPulse();
            return;
        }
        t_.gapPending = false;
        // A held gap is taken once this mark has been: it may show a new speed.
        held = t_.holding;
        if (held) holdGap(t_.gapBefore);
        else trackGap(t_.gapBefore, t_.gapInside);
    }
    char element = 0;
    // Tracking may lengthen the first-blank limit for a widely spaced sender; a mark is too
    // long beyond five thirds of his dashes all the same.
    const int tooLong = tracking_ ? t_.markLimit : rx_.rxUnit + rx_.wordGapLimit;
    if (rx_.runLength > tooLong) {
        rx_.elementCount = 0;
        rx_.charElements.clear();
    } else {
        element = rx_.runLength > rx_.dashLimit ? 'L' : 'P';
        rx_.charElements.push_back(element);
        rx_.elementCount = static_cast<int16_t>(rx_.elementCount + 1);
        if (rx_.elementCount >= 10) {
            rx_.elementCount = 10;
            rx_.charElements.assign(" > ");
        }
        rx_.charDone = 0;
    }
    countLength(rx_.markHistogram, rx_.runLength);
    reports_->element(rx_.runLength);
    if (tracking_) {
        trackMark(rx_.runLength, element);
        if (t_.heldCount > 0) settleHeldGaps(false);
    }
    rx_.runLength = 1;
}

void ReceiverCore::gapTick() {
    rx_.runLength = static_cast<int16_t>(rx_.runLength + 1);
    if (rx_.runLength < rx_.charEndLimit) return;
    if (rx_.charDone == 0) {
        if (tracking_ && holdCharacter()) return;
        if (tracking_ && t_.heldCount > 0) settleHeldGaps(true);
        decodeElements(rx_.charElements, rx_.elementCount, rx_.decodedText);
        rx_.charElements.clear();
        rx_.charDone = 1;
        rx_.elementCount = 0;
        reports_->character(rx_.decodedText);
        return;
    }
    if (rx_.runLength > rx_.wordGapLimit && rx_.blank1Done == 0) {
        reports_->blank();
        rx_.blank1Done = 1;
    }
    if (rx_.runLength > rx_.longGapLimit && rx_.blank2Done == 0) {
        reports_->blank();
        rx_.blank2Done = 1;
    }
    if (rx_.runLength > rx_.pauseLimit) {
        if (rx_.blank3Done == 0) {
            reports_->blank();
            rx_.blank3Done = 1;
        }
        reports_->pause();
    }
    if (rx_.runLength > 999) {
        rx_.runLength = 999;
        reports_->longSilence();
    }
}

void ReceiverCore::decodeTick() {
    if (rx_.keyDown == 1) markTick();
    else if (rx_.prevKeyDown == 1) markEnd();
    else gapTick();
    rx_.prevKeyDown = rx_.keyDown;
}

void ReceiverCore::recomputeCharEnd() {
    rx_.charEndLimit = rx_.reducedCharEnd == 1 ? rx_.rxUnit : rx_.dashLimit;
    // Tracking measures the sender's element gaps: the end of a character is one or two of them.
    if (tracking_ && t_.gapsAfterDots.mean12 > 0) rx_.charEndLimit = trackedCharEnd();
    rx_.charEndHalf = static_cast<int16_t>(rx_.charEndLimit / 2);
    rx_.dashLimitHalf = static_cast<int16_t>(rx_.dashLimit / 2);
}

void ReceiverCore::recomputeLimits() {
    rx_.dashLimit = saturate(2 * rx_.rxUnit);
    rx_.wordGapLimit = saturate(4 * rx_.rxUnit);
    rx_.longGapLimit = saturate(16 * rx_.rxUnit);
    rx_.pauseLimit = saturate(32 * rx_.rxUnit);
    recomputeCharEnd();
}

void ReceiverCore::resetForUnit() {
    rx_.filterCount = static_cast<int16_t>(rx_.rxUnit / 4);
    rx_.prevKeyDown = 0;
    rx_.charDone = 1;
    rx_.charElements.clear();
    rx_.elementCount = 0;
    recomputeLimits();
}

}  // namespace didah
