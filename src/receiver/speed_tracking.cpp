// Following the sender's speed (--track-speed): the unit is estimated from the dots, dashes and
// element gaps measured, and rxUnit and the limits derived from it move when the sender has
// changed speed.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "receiver/receiver_core.h"

namespace didah {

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

}  // namespace

int32_t ReceiverCore::sampleBack(int k) const {
    return t_.samples[static_cast<size_t>((t_.next - 1 - k + 2 * SpeedTracker::window) % SpeedTracker::window)];
}

void ReceiverCore::refresh() {
    std::array<int32_t, SpeedTracker::window> sorted = t_.samples;
    constexpr size_t eighth = SpeedTracker::window / 8;
    // A mark broken by noise, a dash taken for a dot or a dot run into the next element lands
    // at one end of the sorted window and is left out of the unit.
    std::sort(sorted.begin(), sorted.end());
    int32_t sum = 0;
    for (size_t i = eighth; i < sorted.size() - eighth; ++i) sum += sorted[i];
    const auto kept = static_cast<int32_t>(sorted.size() - 2 * eighth);
    t_.unit12 = (sum + kept / 2) / kept;
    t_.lowEighth12 = sorted[eighth];
    t_.highEighth12 = sorted[sorted.size() - 1 - eighth];
}

// Fills the whole window with the last `count` samples: the older ones are forgotten.
void ReceiverCore::keepOnlyLast(int count) {
    const std::array<int32_t, SpeedTracker::window> previous = t_.samples;
    const int32_t before = estimatedUnit12();
    std::array<int32_t, SpeedTracker::window> last{};
    for (int k = 0; k < count; ++k) last[static_cast<size_t>(k)] = sampleBack(k);
    for (int i = 0; i < SpeedTracker::window; ++i) t_.samples[static_cast<size_t>(i)] = last[static_cast<size_t>(i % count)];
    t_.next = 0;
    t_.offSide = t_.offCount = 0;
    refresh();
    if (estimatedUnit12() < before && !t_.onProbation) {
        t_.replaced = previous;
        t_.onProbation = true;
        t_.probationMarks = t_.probationGaps = t_.probationLong = 0;
    }
}

// A faster sender shows element gaps within a few marks; noise taken for one leaves the real
// sender's dots looking like dashes, his dashes too long and every gap ending a character.
// Returns true when the replaced window came back.
bool ReceiverCore::endProbation() {
    if (!t_.onProbation) return false;
    if (t_.probationGaps >= 3) {
        t_.onProbation = false;
        return false;
    }
    if (t_.probationLong < 2 && (t_.probationMarks < 6 || t_.probationGaps > 0)) return false;
    t_.samples = t_.replaced;
    refresh();
    t_.next = 0;
    t_.offSide = t_.offCount = 0;
    t_.onProbation = false;
    return true;
}

// Returns true when the samples show a new sender, or the same one much faster or slower; the
// unit then follows within a character instead of a whole window.
bool ReceiverCore::addSample(int32_t unit12) {
    // Far off means beyond the spread of the window by a tenth, and beyond 15 % of the unit
    // and a tick: a jittery fist needs a larger step than a keyer before its samples count as
    // a new speed, and a window just filled at F2 has no spread yet.
    const int32_t unit = estimatedUnit12();
    const int32_t low = std::min(t_.lowEighth12 * (100 - offMargin) / 100, unit * (100 - offFloor) / 100 - 12);
    const int32_t high = std::max(t_.highEighth12 * (100 + offMargin) / 100, unit * (100 + offFloor) / 100 + 12);
    t_.samples[static_cast<size_t>(t_.next)] = unit12;
    t_.next = (t_.next + 1) % SpeedTracker::window;
    refresh();

    const int side = unit12 > high ? 1 : unit12 < low ? -1 : 0;
    t_.offCount = side != 0 && side == t_.offSide ? t_.offCount + 1 : side != 0 ? 1 : 0;
    t_.offSide = side;
    if (t_.offCount >= offRun) {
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
void ReceiverCore::followSpacing() {
    const int first = std::max(usualCharGap() * 3 / 2, 4 * rx_.rxUnit);
    rx_.wordGapLimit = toInt16(first);
    rx_.longGapLimit = toInt16(4 * first);
    rx_.pauseLimit = toInt16(8 * first);
}

// The marks of the character in progress classed again by the new limits, as if they had
// come at the new speed from the start of the character.
void ReceiverCore::classCharacterAgain() {
    if (t_.charMarkCount == 0 || rx_.charDone != 0) return;
    rx_.charElements.clear();
    rx_.elementCount = 0;
    for (int i = 0; i < std::min(t_.charMarkCount, 10); ++i) {
        const int16_t length = t_.charMarks[static_cast<size_t>(i)];
        if (length > 5 * rx_.rxUnit) {
            rx_.charElements.clear();
            rx_.elementCount = 0;
            continue;
        }
        rx_.charElements.push_back(length > rx_.dashLimit ? 'L' : 'P');
        ++rx_.elementCount;
    }
    if (t_.charMarkCount >= 10 || rx_.elementCount >= 10) {
        rx_.elementCount = 10;
        rx_.charElements.assign(" > ");
    }
}

bool ReceiverCore::followEstimate(bool newSpeed) {
    const int32_t estimate = estimatedUnit12();
    if (std::abs(estimate - rx_.rxUnit * 12) < hysteresis12) return false;
    const auto unit = static_cast<int16_t>(std::clamp<int32_t>((estimate + 6) / 12, smallestUnit, largestUnit));
    if (unit == rx_.rxUnit) return false;
    // Only the limits move: the character in progress, the trace and the status line (whose
    // redraw would drop the transmit queue) stay. The filter length the operator chose stays
    // too, unless it would swallow the dots of the faster sender.
    rx_.rxUnit = unit;
    recomputeLimits();
    followSpacing();
    if (rx_.filterCount > rx_.rxUnit / 4) rx_.filterCount = static_cast<int16_t>(rx_.rxUnit / 4);
    if (newSpeed) classCharacterAgain();
    reports_->unitTracked();
    return true;
}

void ReceiverCore::restartTracking() {
    t_ = SpeedTracker{};
    t_.samples.fill(rx_.rxUnit * 12);
    refresh();
    followSpacing();
}

int16_t ReceiverCore::usualCharGap() const {
    // The textbook's three units until a few gaps have been seen; then the mean of the shorter
    // half, which leaves out the word gaps among them.
    int32_t hundredths = textbookCharGap;
    const int count = std::min(t_.gapCount, SpeedTracker::gapWindow);
    if (count >= 4) {
        const auto n = static_cast<size_t>(count);
        hundredths = trimmedMean(t_.charGaps, n, n / 8, n / 2);
    }
    return toInt16(hundredths * rx_.rxUnit / 100);
}

bool ReceiverCore::trackMark(int16_t length, char element) {
    if (t_.charMarkCount < 10) t_.charMarks[static_cast<size_t>(t_.charMarkCount)] = length;
    ++t_.charMarkCount;
    t_.longMarks = static_cast<uint8_t>((t_.longMarks << 1 | (element == 0 ? 1 : 0)) & 0x0F);
    if (t_.onProbation) {
        ++t_.probationMarks;
        if (element == 0) ++t_.probationLong;
        if (endProbation()) {
            // Back to the old speed; this mark too is classed by it.
            t_.lastMarkCounted = true;
            return followEstimate(true);
        }
    }
    // The gap after a mark somewhat too long for a dash still counts when it stays inside the
    // character: the mark was a dash of a slower sender, not a carrier.
    t_.lastMarkCounted = element != 0 || length <= 15 * rx_.rxUnit;
    int32_t sample = element == 'L' ? length * 4 : length * 12;
    if (element == 0) {
        // A mark too long for a dash (a carrier, a held key) says nothing about the speed;
        // but when half the marks are, the unit has fallen far below the sender's (his dots
        // taken for dashes, his dashes too long) and they are his dashes.
        if (std::popcount(t_.longMarks) < 2 || length > 15 * rx_.rxUnit) return false;
        sample = length * 4;
    } else if (element == 'P' && sample * 10 > estimatedUnit12() * 14) {
        // A dot near the dash limit may be a dash of a faster sender.
        return false;
    }
    return followEstimate(addSample(sample));
}

bool ReceiverCore::trackGap(int16_t length, bool insideCharacter) {
    const bool afterElement = t_.lastMarkCounted;
    t_.lastMarkCounted = false;
    if (!insideCharacter) t_.charMarkCount = 0;
    if (!afterElement) return false;
    if (!insideCharacter) {
        // Character and word gaps say nothing of the unit: Farnsworth spacing and a slow
        // hand stretch them apart from the elements. They set the first-blank limit instead.
        // A pause between overs is no character gap.
        if (length >= rx_.longGapLimit) return false;
        t_.charGaps[static_cast<size_t>(t_.nextGap)] = length * 1200 / std::max(estimatedUnit12(), 1);
        t_.nextGap = (t_.nextGap + 1) % SpeedTracker::gapWindow;
        if (t_.gapCount < SpeedTracker::gapWindow) ++t_.gapCount;
        followSpacing();
        return false;
    }
    if (t_.onProbation) {
        ++t_.probationGaps;
        endProbation();
    }
    // While the samples run short of the unit, a long element gap is likely a character gap of
    // the faster sender, too short still for the old character end.
    if (t_.offSide < 0 && length * 120 > estimatedUnit12() * 14) return false;
    return followEstimate(addSample(length * 12));
}

}  // namespace didah
