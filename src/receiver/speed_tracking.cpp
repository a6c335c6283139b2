#include "receiver/speed_tracking.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "receiver/receive_step.h"
#include "receiver/receiver_state.h"
#include "transmitter/transmitter.h"
#include "transmitter/transmitter_state.h"

namespace didah {

bool trackSpeed = false;
SpeedTracker tracker;

namespace {

// The unit moves only when the estimate is this far from it (twelfths of a tick): the spread
// of a jittery fist then does not toggle it between two neighbours.
constexpr int32_t hysteresis12 = 10;
// The range the tracked unit stays in: 120 down to 2.4 words a minute at 5 ms a tick.
constexpr int16_t smallestUnit = 2;
constexpr int16_t largestUnit = 99;
// A new speed is taken at once when the trimmed mean of the last `recent` samples stands this
// far (%) from the unit, or when each of the last `offRun` stands beyond the spread of the
// window by offMargin % (and at least offFloor % and a tick from the unit) on the same side.
constexpr int32_t changePercent = 30;
constexpr int32_t offMargin = 10;
constexpr int32_t offFloor = 15;
constexpr int offRun = 3;
constexpr int32_t textbookCharGap = 300;  // hundredths of the unit

int16_t toInt16(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX)); }

template <size_t N>
int32_t trimmedMean(std::array<int32_t, N> values, size_t count, size_t low, size_t high) {
    std::sort(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
    int32_t sum = 0;
    for (size_t i = low; i < high; ++i) sum += values[i];
    const auto kept = static_cast<int32_t>(high - low);
    return (sum + kept / 2) / kept;
}

int32_t sampleBack(int k) {
    return tracker.samples[static_cast<size_t>((tracker.next - 1 - k + 2 * SpeedTracker::window) % SpeedTracker::window)];
}

void refresh() {
    std::array<int32_t, SpeedTracker::window> sorted = tracker.samples;
    constexpr size_t eighth = SpeedTracker::window / 8;
    // A mark broken by noise, a dash taken for a dot or a dot run into the next element lands
    // at one end of the sorted window and is left out of the unit.
    std::sort(sorted.begin(), sorted.end());
    int32_t sum = 0;
    for (size_t i = eighth; i < sorted.size() - eighth; ++i) sum += sorted[i];
    const auto kept = static_cast<int32_t>(sorted.size() - 2 * eighth);
    tracker.unit12 = (sum + kept / 2) / kept;
    tracker.lowEighth12 = sorted[eighth];
    tracker.highEighth12 = sorted[sorted.size() - 1 - eighth];
}

// Fills the whole window with the last `count` samples: the older ones are forgotten.
void keepOnlyLast(int count) {
    const std::array<int32_t, SpeedTracker::window> previous = tracker.samples;
    const int32_t before = estimatedUnit12();
    std::array<int32_t, SpeedTracker::window> last{};
    for (int k = 0; k < count; ++k) last[static_cast<size_t>(k)] = sampleBack(k);
    for (int i = 0; i < SpeedTracker::window; ++i) tracker.samples[static_cast<size_t>(i)] = last[static_cast<size_t>(i % count)];
    tracker.next = 0;
    tracker.offSide = tracker.offCount = 0;
    refresh();
    if (estimatedUnit12() < before && !tracker.onProbation) {
        tracker.replaced = previous;
        tracker.onProbation = true;
        tracker.probationMarks = tracker.probationGaps = tracker.probationLong = 0;
    }
}

// A faster sender shows element gaps within a few marks; noise taken for one leaves the real
// sender's dots looking like dashes, his dashes too long and every gap ending a character.
// Returns true when the replaced window came back.
bool endProbation() {
    if (!tracker.onProbation) return false;
    if (tracker.probationGaps >= 3) {
        tracker.onProbation = false;
        return false;
    }
    if (tracker.probationLong < 2 && (tracker.probationMarks < 6 || tracker.probationGaps > 0)) return false;
    tracker.samples = tracker.replaced;
    refresh();
    tracker.next = 0;
    tracker.offSide = tracker.offCount = 0;
    tracker.onProbation = false;
    return true;
}

// Returns true when the samples show a new sender, or the same one much faster or slower; the
// unit then follows within a character instead of a whole window.
bool addSample(int32_t unit12) {
    // Far off means beyond the spread of the window by a tenth, and beyond 15 % of the unit
    // and a tick: a jittery fist needs a larger step than a keyer before its samples count as
    // a new speed, and a window just filled at F2 has no spread yet.
    const int32_t unit = estimatedUnit12();
    const int32_t low = std::min(tracker.lowEighth12 * (100 - offMargin) / 100, unit * (100 - offFloor) / 100 - 12);
    const int32_t high = std::max(tracker.highEighth12 * (100 + offMargin) / 100, unit * (100 + offFloor) / 100 + 12);
    tracker.samples[static_cast<size_t>(tracker.next)] = unit12;
    tracker.next = (tracker.next + 1) % SpeedTracker::window;
    refresh();

    const int side = unit12 > high ? 1 : unit12 < low ? -1 : 0;
    tracker.offCount = side != 0 && side == tracker.offSide ? tracker.offCount + 1 : side != 0 ? 1 : 0;
    tracker.offSide = side;
    if (tracker.offCount >= offRun) {
        keepOnlyLast(offRun);
        return true;
    }
    std::array<int32_t, SpeedTracker::recent> last{};
    for (int k = 0; k < SpeedTracker::recent; ++k) last[static_cast<size_t>(k)] = sampleBack(k);
    constexpr size_t trim = SpeedTracker::recent / 4;
    const int32_t now = trimmedMean(last, last.size(), trim, last.size() - trim);
    const int32_t all = estimatedUnit12();
    if (std::abs(now - all) * 100 > all * changePercent) {
        keepOnlyLast(SpeedTracker::recent);
        return true;
    }
    return false;
}

// The first blank comes after four units as always, or later for a sender whose character
// gaps are long (a slow hand, Farnsworth spacing): half as long again as his shorter ones. The
// second and third blanks keep their proportions to it, four and eight times as long.
void followSpacing() {
    const int first = std::max(usualCharGap() * 3 / 2, 4 * rx.rxUnit);
    rx.wordGapLimit = toInt16(first);
    rx.longGapLimit = toInt16(4 * first);
    rx.pauseLimit = toInt16(8 * first);
}

// The marks of the character in progress classed again by the new limits, as if they had
// come at the new speed from the start of the character.
void classCharacterAgain() {
    if (tracker.charMarkCount == 0 || rx.charDone != 0) return;
    rx.charElements.clear();
    rx.elementCount = 0;
    for (int i = 0; i < std::min(tracker.charMarkCount, 10); ++i) {
        const int16_t length = tracker.charMarks[static_cast<size_t>(i)];
        if (length > 5 * rx.rxUnit) {
            rx.charElements.clear();
            rx.elementCount = 0;
            continue;
        }
        rx.charElements.push_back(length > rx.dashLimit ? 'L' : 'P');
        ++rx.elementCount;
    }
    if (tracker.charMarkCount >= 10 || rx.elementCount >= 10) {
        rx.elementCount = 10;
        rx.charElements.assign(" > ");
    }
}

void followEstimate(bool newSpeed) {
    const int32_t estimate = estimatedUnit12();
    if (std::abs(estimate - rx.rxUnit * 12) < hysteresis12) return;
    const auto unit = static_cast<int16_t>(std::clamp<int32_t>((estimate + 6) / 12, smallestUnit, largestUnit));
    if (unit == rx.rxUnit) return;
    // Only the limits move: the character in progress, the trace and the status line (whose
    // redraw would drop the transmit queue) stay. The filter length the operator chose stays
    // too, unless it would swallow the dots of the faster sender.
    rx.rxUnit = unit;
    recomputeReceiveLimits();
    followSpacing();
    if (rx.filterCount > rx.rxUnit / 4) rx.filterCount = static_cast<int16_t>(rx.rxUnit / 4);
    if (newSpeed) classCharacterAgain();
    if (rx.txFollowsRx == 1) {
        tx.txUnit = rx.rxUnit;
        applyTxUnit();
    }
}

}  // namespace

void restartSpeedTracking() {
    tracker = SpeedTracker{};
    tracker.samples.fill(rx.rxUnit * 12);
    refresh();
    followSpacing();
}

int32_t estimatedUnit12() { return tracker.unit12; }

int16_t usualCharGap() {
    // The textbook's three units until a few gaps have been seen; then the mean of the shorter
    // half, which leaves out the word gaps among them.
    int32_t hundredths = textbookCharGap;
    const int count = std::min(tracker.gapCount, SpeedTracker::gapWindow);
    if (count >= 4) {
        const auto n = static_cast<size_t>(count);
        hundredths = trimmedMean(tracker.charGaps, n, n / 8, n / 2);
    }
    return toInt16(hundredths * rx.rxUnit / 100);
}

void trackMark(int16_t length, char element) {
    if (tracker.charMarkCount < 10) tracker.charMarks[static_cast<size_t>(tracker.charMarkCount)] = length;
    ++tracker.charMarkCount;
    tracker.longMarks = static_cast<uint8_t>((tracker.longMarks << 1 | (element == 0 ? 1 : 0)) & 0x0F);
    if (tracker.onProbation) {
        ++tracker.probationMarks;
        if (element == 0) ++tracker.probationLong;
        if (endProbation()) {
            // Back to the old speed; this mark too is classed by it.
            tracker.lastMarkCounted = true;
            followEstimate(true);
            return;
        }
    }
    // The gap after a mark somewhat too long for a dash still counts when it stays inside the
    // character: the mark was a dash of a slower sender, not a carrier.
    tracker.lastMarkCounted = element != 0 || length <= 15 * rx.rxUnit;
    int32_t sample = element == 'L' ? length * 4 : length * 12;
    if (element == 0) {
        // A mark too long for a dash (a carrier, a held key) says nothing about the speed;
        // but when half the marks are, the unit has fallen far below the sender's (his dots
        // taken for dashes, his dashes too long) and they are his dashes.
        if (std::popcount(tracker.longMarks) < 2 || length > 15 * rx.rxUnit) return;
        sample = length * 4;
    } else if (element == 'P' && sample * 10 > estimatedUnit12() * 14) {
        // A dot near the dash limit may be a dash of a faster sender.
        return;
    }
    followEstimate(addSample(sample));
}

void trackGap(int16_t length, bool insideCharacter) {
    const bool afterElement = tracker.lastMarkCounted;
    tracker.lastMarkCounted = false;
    if (!insideCharacter) tracker.charMarkCount = 0;
    if (!afterElement) return;
    if (!insideCharacter) {
        // Character and word gaps say nothing of the unit: Farnsworth spacing and a slow
        // hand stretch them apart from the elements. They set the first-blank limit instead.
        // A pause between overs is no character gap.
        if (length >= rx.longGapLimit) return;
        tracker.charGaps[static_cast<size_t>(tracker.nextGap)] = length * 1200 / std::max(estimatedUnit12(), 1);
        tracker.nextGap = (tracker.nextGap + 1) % SpeedTracker::gapWindow;
        if (tracker.gapCount < SpeedTracker::gapWindow) ++tracker.gapCount;
        followSpacing();
        return;
    }
    if (tracker.onProbation) {
        ++tracker.probationGaps;
        endProbation();
    }
    // While the samples run short of the unit, a long element gap is likely a character gap of
    // the faster sender, too short still for the old character end.
    if (tracker.offSide < 0 && length * 120 > estimatedUnit12() * 14) return;
    followEstimate(addSample(length * 12));
}

}  // namespace didah
