// Following the sender's speed (--track-speed), as an operator copies him: his dots, his dashes
// and his element gaps after each are classes of lengths, each learnt from its own marks or
// gaps, and the limits lie where the classes part. A change of speed shows as marks that drift
// off their classes, dots and dashes together; two of them, fitted together, give the new
// classes at once. A mark far shorter than a dot, alone among its neighbours, is noise.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "morse/morse_tables.h"
#include "receiver/receiver_core.h"

namespace didah {

namespace {

using LengthClass = SpeedTracker::LengthClass;

// The unit shown moves only when the dots stand this far from it (twelfths of a tick): the
// spread of a jittery fist then does not toggle it between two neighbours.
constexpr int32_t hysteresis12 = 10;
// The range the tracked unit stays in: 120 down to 2.4 words a minute at 5 ms a tick.
constexpr int16_t smallestUnit = 2;
constexpr int16_t largestUnit = 99;
// A class has moved when its mean has moved by this much (%).
constexpr int32_t movedPercent = 15;
// The drift that means a change of speed, in hundredths of a doubling beyond the spread (the
// class's own, and a tenth more, at least a fifth): a sender twice as slow gets there in two
// marks, one half as fast again in two or three with the gaps between them.
constexpr int32_t driftLimit = 80;
constexpr int32_t driftFloor = 25;
constexpr int32_t driftMargin = 10;
// Beyond this (hundredths of a doubling, a factor of 1.6) a mark is not added to its class.
constexpr int32_t farOff = 68;
// Marks longer than this share of a dot and shorter than this share of a dash (%) are between;
// half of the latest `betweenWindow` marks between the classes are a fist the classes miss.
constexpr int32_t betweenPercent[2] = {140, 70};
constexpr int betweenWindow = 6;
// A mark longer than this share of a dot and shorter than this share of a dash (%) may be the
// dot of a sender twice as slow, when the mark after it stands this far beyond its class
// (hundredths of a doubling).
constexpr int32_t slowDotPercent[2] = {160, 85};
constexpr int32_t slowMarkOff = 60;
// The shorter marks of a character stand this far (%) from the others of their group: two
// speeds, not jitter.
constexpr int32_t twoSpeedsPercent = 125;
// A pulse taken for noise is a dot of a faster sender found after it when it is this long (% of
// his dot).
constexpr int32_t pulseDotPercent[2] = {50, 160};
// Held gaps wait for at most this many real marks after the first of them.
constexpr int heldMarks = 4;
// One group of marks fitted moves its class by no more than these factors (%).
constexpr int32_t smallestFactor = 50;
constexpr int32_t largestFactor = 250;
// Two groups in the marks fitted: the longer at least this many tenths of the shorter, and
// dashes of two to seven dots.
constexpr int32_t groupsPart10 = 18;
constexpr int32_t fewestDotsInADash = 2;
constexpr int32_t mostDotsInADash = 7;
// A mark shorter than this share of the dot (%), with no other such mark among the latest
// real ones, is noise in a gap.
constexpr int32_t noisePercent = 40;
constexpr int isolatedMarks = 6;
// A change of speed back the other way within this many marks needs three marks off, not two.
constexpr int jumpBackMarks = 8;
// Marks longer than this many units are a carrier or a held key, not a dash.
constexpr int carrierUnits = 15;
// Silence at and beyond this length (ticks) is where the gap count stops: the blanks' limits
// stay below it, so that a pause is still seen as one.
constexpr int16_t longestLimit = 998;

// How far `value` stands from `mean`, in hundredths of a doubling (100 is twice, -100 half).
int32_t hundredthsOfDoubling(int32_t value, int32_t mean) {
    return static_cast<int32_t>(std::lround(100.0 * std::log2(std::max<int32_t>(value, 1) / static_cast<double>(std::max<int32_t>(mean, 1)))));
}

int16_t toInt16(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX)); }

void refreshClass(LengthClass& c) {
    constexpr int eighth = LengthClass::size / 8;
    int32_t sum = 0;
    for (int i = eighth; i < LengthClass::size - eighth; ++i) sum += c.sorted[static_cast<size_t>(i)];
    constexpr int32_t kept = LengthClass::size - 2 * eighth;
    c.mean12 = (sum + kept / 2) / kept;
    c.low12 = c.sorted[eighth];
    c.high12 = c.sorted[LengthClass::size - 1 - eighth];
}

// The class becomes `value` throughout: what it knew before is forgotten. Its next four samples
// count four times each, so that half the class is the sender's own after them.
void fillClass(LengthClass& c, int32_t value, bool fresh = true) {
    c.samples.fill(value);
    c.sorted = c.samples;
    c.next = 0;
    c.fresh = fresh ? LengthClass::size / 8 : 0;
    refreshClass(c);
}

// The newest sample replaces the oldest; the ordered copy moves by one place at most per slot.
void replaceOldest(LengthClass& c, int32_t value) {
    const int32_t old = c.samples[static_cast<size_t>(c.next)];
    c.samples[static_cast<size_t>(c.next)] = value;
    c.next = (c.next + 1) % LengthClass::size;
    auto& s = c.sorted;
    size_t i = static_cast<size_t>(std::lower_bound(s.begin(), s.end(), old) - s.begin());
    while (i + 1 < s.size() && s[i + 1] < value) {
        s[i] = s[i + 1];
        ++i;
    }
    while (i > 0 && s[i - 1] > value) {
        s[i] = s[i - 1];
        --i;
    }
    s[i] = value;
}

void addToClass(LengthClass& c, int32_t value) {
    const int copies = c.fresh > 0 ? 4 : 1;
    if (c.fresh > 0) --c.fresh;
    for (int k = 0; k < copies; ++k) replaceOldest(c, value);
    refreshClass(c);
}

// Every sample times num / den: the same fist at another speed.
void scaleClass(LengthClass& c, int32_t num, int32_t den) {
    for (int32_t& v : c.samples) v = std::max<int32_t>(1, (v * num + den / 2) / den);
    for (int32_t& v : c.sorted) v = std::max<int32_t>(1, (v * num + den / 2) / den);
    refreshClass(c);
}

// The drift on either side grows by how far a length stood beyond the class's spread on that
// side, and ends when it falls back to nothing; only marks count towards the two it needs. With
// `longerSide` only that side moves.
void addDrift(std::array<SpeedTracker::Drift, 2>& drift, const LengthClass& c, int32_t off, int markIndex, bool mark,
              std::optional<bool> longerSide = std::nullopt) {
    const int32_t longer = std::max(driftFloor, hundredthsOfDoubling(c.high12, c.mean12) + driftMargin);
    const int32_t shorter = std::max(driftFloor, hundredthsOfDoubling(c.mean12, c.low12) + driftMargin);
    for (int s = 0; s < 2; ++s) {
        if (longerSide && *longerSide != (s == 0)) continue;
        SpeedTracker::Drift& d = drift[static_cast<size_t>(s)];
        const int32_t step = s == 0 ? off - longer : -off - shorter;
        if (d.sum + step <= 0) {
            d = {};
            continue;
        }
        if (d.sum == 0) d.start = markIndex;
        d.sum += step;
        if (mark) ++d.marks;
    }
}

}  // namespace

void ReceiverCore::restartTracking() {
    // The ticks of a gap and pulse already logged stay so: the gap now growing goes on.
    const int16_t joined = t_.joined;
    t_ = SpeedTracker{};
    t_.joined = joined;
    // The unit the operator set is where the sender is expected: it gives way only to his
    // marks, not to his first few.
    fillClass(t_.dots, rx_.rxUnit * 12, false);
    fillClass(t_.dashes, rx_.rxUnit * 36, false);
    fillClass(t_.gapsAfterDots, rx_.rxUnit * 12, false);
    fillClass(t_.gapsAfterDashes, rx_.rxUnit * 12, false);
    applyClasses();
}

// The limits from the classes: dot and dash part halfway between the longer dots and the
// shorter dashes, a mark is too long beyond five thirds of a dash, a character ends after two
// units of the kind its last mark was made in. rxUnit follows the dots. Returns true when rxUnit
// or filterCount moved (the reports have then been told).
bool ReceiverCore::applyClasses() {
    const int32_t dot12 = t_.dots.mean12, dash12 = t_.dashes.mean12;
    const int16_t unitBefore = rx_.rxUnit, filterBefore = rx_.filterCount;
    if (std::abs(dot12 - rx_.rxUnit * 12) >= hysteresis12)
        rx_.rxUnit = static_cast<int16_t>(std::clamp<int32_t>((dot12 + 6) / 12, smallestUnit, largestUnit));
    rx_.dashLimit = toInt16(std::max<int32_t>(1, (t_.dots.high12 + t_.dashes.low12) / 24));
    t_.markLimit = toInt16(std::max<int32_t>(rx_.dashLimit + 1, dash12 * 5 / 36));
    rx_.charEndLimit = trackedCharEnd();
    rx_.charEndHalf = static_cast<int16_t>(rx_.charEndLimit / 2);
    rx_.dashLimitHalf = static_cast<int16_t>(rx_.dashLimit / 2);
    t_.stretched = false;
    followSpacing();
    // The filter length the operator chose stays, unless it would swallow the dots of a faster
    // sender.
    if (rx_.rxUnit != unitBefore && rx_.filterCount > rx_.rxUnit / 4) rx_.filterCount = static_cast<int16_t>(rx_.rxUnit / 4);
    if (rx_.rxUnit == unitBefore && rx_.filterCount == filterBefore) return false;
    reports_->unitTracked();
    return true;
}

// The first blank comes after four units as always, or later for a sender whose character
// gaps are long (a slow hand, Farnsworth spacing): half as long again as his shorter ones. The
// second and third blanks keep their proportions to it, four and eight times as long, short of
// the longest silence counted.
void ReceiverCore::followSpacing() {
    const int first = std::min<int>(std::max(usualCharGap() * 3 / 2, 4 * rx_.rxUnit), longestLimit);
    rx_.wordGapLimit = static_cast<int16_t>(first);
    rx_.longGapLimit = static_cast<int16_t>(std::min(4 * first, int{longestLimit}));
    rx_.pauseLimit = static_cast<int16_t>(std::min(8 * first, int{longestLimit}));
}

int16_t ReceiverCore::usualCharGap() const {
    // Until a few gaps have been seen, a dash's length (the textbook's three units, and a bug's
    // hand-made spacing with its dashes).
    if (t_.usualGap100 == 0) return toInt16(t_.dashes.mean12 / 12);
    return toInt16(t_.usualGap100 * t_.dots.mean12 / 1200);
}

// Marks `from` to `to` of the character in progress as the character's elements, classed by the
// limits as they are now.
void ReceiverCore::classMarks(int from, int to) {
    rx_.charElements.clear();
    rx_.elementCount = 0;
    for (int i = from; i < std::min(to, 10); ++i) {
        const int16_t length = t_.charMarks[static_cast<size_t>(i)];
        if (length > t_.markLimit) {
            rx_.charElements.clear();
            rx_.elementCount = 0;
            continue;
        }
        rx_.charElements.push_back(length > rx_.dashLimit ? 'L' : 'P');
        ++rx_.elementCount;
    }
    if (to - from >= 10 || rx_.elementCount >= 10) {
        rx_.elementCount = 10;
        rx_.charElements.assign(" > ");
    }
}

// The marks of the character in progress classed again by the new limits, as if they had
// come at the new speed from the start of the character.
void ReceiverCore::classCharacterAgain() {
    if (t_.charMarkCount == 0 || rx_.charDone != 0) return;
    if (t_.heldCount == 0) {
        // A gap taken as inside the character that ends one at the new speed (a faster sender's
        // character gap) gives the character before it.
        const int marks = std::min(t_.charMarkCount, 10);
        int start = 0;
        for (int i = 1; i < marks; ++i) {
            const char before = t_.charMarks[static_cast<size_t>(i - 1)] > rx_.dashLimit ? 'L' : 'P';
            if (t_.innerGaps[static_cast<size_t>(i)] < trackedCharEnd(before)) continue;
            classMarks(start, i);
            decodeElements(rx_.charElements, rx_.elementCount, rx_.decodedText);
            reports_->character(rx_.decodedText);
            start = i;
        }
        if (start > 0) {
            for (int i = start; i < t_.charMarkCount && i < 10; ++i) {
                t_.charMarks[static_cast<size_t>(i - start)] = t_.charMarks[static_cast<size_t>(i)];
                t_.innerGaps[static_cast<size_t>(i - start)] = t_.innerGaps[static_cast<size_t>(i)];
            }
            t_.charMarkCount -= start;
        }
    }
    classMarks(0, t_.charMarkCount);
}

// Two units of the kind the mark just ended was made in (one when reduced): an element gap of
// the kind that follows it and a dot, or a third of a dash. A mark and a gap together keep their
// length when the filter or the receiver's tone detector makes one longer and the other shorter.
int16_t ReceiverCore::trackedCharEnd() const { return trackedCharEnd(t_.lastElement); }

int16_t ReceiverCore::trackedCharEnd(char after) const {
    const bool afterDot = after == 'P';
    const int32_t two12 = afterDot ? t_.gapsAfterDots.mean12 + t_.dots.mean12
                                   : t_.gapsAfterDashes.mean12 + t_.dashes.mean12 / 3;
    return toInt16(std::max<int32_t>(1, two12 / (rx_.reducedCharEnd == 1 ? 24 : 12)));
}

// Past the character end and short of half as long again (and of the first blank), the gap waits
// for the marks after it: a sender who has just slowed to a half makes element gaps that long.
bool ReceiverCore::holdCharacter() {
    const int limit = std::min<int>(rx_.charEndLimit * 3 / 2, rx_.wordGapLimit);
    t_.holding = rx_.runLength < limit && t_.charMarkCount > 0 && t_.charMarkCount < 9 &&
                 t_.heldCount < SpeedTracker::mostHeld;
    return t_.holding;
}

// A held gap has ended: it is taken when the marks after it have been.
void ReceiverCore::holdGap(int16_t gap) {
    t_.holding = false;
    t_.held[static_cast<size_t>(t_.heldCount++)] = {gap, t_.charMarkCount, t_.lastElement, t_.lastMarkCounted, t_.markCount};
}

// The held gaps are decided once the marks after them have given new classes, or have stopped
// drifting, or after a few of them (`now`: the character is ending). Each gap ends a
// character if it does by the limits now; the characters before the last one are given.
void ReceiverCore::settleHeldGaps(bool now) {
    // A drift either way, or a mark between the classes: the marks may yet show a new speed.
    const bool drifting = t_.drift[0][0].sum + t_.drift[1][0].sum + t_.drift[0][1].sum + t_.drift[1][1].sum > 0 ||
                          (t_.markCount > 0 && t_.recentClass[static_cast<size_t>((t_.markCount - 1) % SpeedTracker::history)] == 2);
    if (!now && !t_.refitted && drifting && t_.markCount - t_.held[0].markCount < heldMarks) return;
    const char markElement = t_.lastElement;
    const bool markCounted = t_.lastMarkCounted;
    const int marks = t_.charMarkCount;
    int start = 0;
    for (int k = 0; k < t_.heldCount; ++k) {
        const SpeedTracker::HeldGap& h = t_.held[static_cast<size_t>(k)];
        t_.lastElement = h.before;
        t_.lastMarkCounted = h.counted;
        const bool ends = h.length >= trackedCharEnd(h.before);
        if (ends) {
            classMarks(start, h.mark);
            decodeElements(rx_.charElements, rx_.elementCount, rx_.decodedText);
            reports_->character(rx_.decodedText);
            start = h.mark;
        }
        if (!ends && h.mark < 10) t_.innerGaps[static_cast<size_t>(h.mark)] = h.length;
        learnGap(h.length, !ends, t_.markCount - h.markCount);
    }
    t_.heldCount = 0;
    t_.charMarkCount = marks - start;
    for (int i = 0; i < std::min(t_.charMarkCount, 10); ++i) {
        const bool kept = start + i < 10;
        t_.charMarks[static_cast<size_t>(i)] = kept ? t_.charMarks[static_cast<size_t>(start + i)] : 0;
        t_.innerGaps[static_cast<size_t>(i)] = kept ? t_.innerGaps[static_cast<size_t>(start + i)] : 0;
    }
    t_.lastElement = markElement;
    t_.lastMarkCounted = markCounted;
    classMarks(0, t_.charMarkCount);
    applyClasses();
    stretchForDrift();
}

// A faster sender found: the pulse taken for noise just before is his dot if it is as long as
// one, and goes back into the character with the two gaps either side of it.
void ReceiverCore::restorePulse(int32_t dot12) {
    const int32_t pulse12 = t_.pulseLength * 12;
    const int at = t_.pulseMark;
    t_.pulseLength = 0;
    if (pulse12 == 0 || t_.pulseFresh || at > std::min(t_.charMarkCount, 9) || t_.heldCount > 0) return;
    if (pulse12 * 100 < dot12 * pulseDotPercent[0] || pulse12 * 100 > dot12 * pulseDotPercent[1]) return;
    for (int i = std::min(t_.charMarkCount, 9); i > at; --i) {
        t_.charMarks[static_cast<size_t>(i)] = t_.charMarks[static_cast<size_t>(i - 1)];
        t_.innerGaps[static_cast<size_t>(i)] = t_.innerGaps[static_cast<size_t>(i - 1)];
    }
    t_.charMarks[static_cast<size_t>(at)] = toInt16(pulse12 / 12);
    if (at > 0) t_.innerGaps[static_cast<size_t>(at)] = t_.pulseGapBefore;
    if (at + 1 < 10) t_.innerGaps[static_cast<size_t>(at + 1)] = t_.pulseGapAfter;
    ++t_.charMarkCount;
}

bool ReceiverCore::isNoisePulse(int16_t length) const {
    return length * 100 < t_.dots.mean12 * noisePercent / 12 && t_.marksSinceShort >= isolatedMarks;
}

// A noise pulse inside a gap: the gap before it, the pulse and the gap after it are one gap,
// which goes on as if the pulse had not been; the pulse stays in the element log and the
// histogram as it was measured.
void ReceiverCore::joinPulse() {
    const int16_t pulse = rx_.runLength;
    t_.gapPending = false;
    t_.marksSinceShort = 0;
    if (static_cast<uint16_t>(pulse) < 500) {
        int16_t& cell = rx_.markHistogram[static_cast<size_t>(pulse)];
        if (cell < INT16_MAX) ++cell;
    }
    reports_->element(pulse);
    t_.pulseLength = pulse;
    t_.pulseGapBefore = t_.gapBefore;
    t_.pulseFresh = true;
    const int total = t_.gapBefore + pulse + 1;
    if (total > 999) {
        // Past the longest gap counted: the silence goes on at its cap.
        rx_.runLength = 999;
        t_.joined = 0;
    } else {
        rx_.runLength = static_cast<int16_t>(total);
        t_.joined = static_cast<int16_t>(total - 1);
    }
    rx_.charDone = t_.charDoneBefore;
    rx_.blank1Done = t_.blank1Before;
    rx_.blank2Done = t_.blank2Before;
    rx_.blank3Done = t_.blank3Before;
}

// Fits the marks since the drift of class `cls` on side `side` started (and since the other
// class's drift on the same side started: both moving together are a new speed): two groups in
// them give the sender's dots and dashes, one group the class that drifted. Dots that moved are a
// new speed, and the gaps after them follow; dashes that moved alone are a fist of another shape
// (a bug), or the first sign of a slower sender, whose dots follow. Returns true when the classes
// changed.
bool ReceiverCore::refit(int cls, int side) {
    const size_t sideIndex = side > 0 ? 0 : 1;
    const bool between = cls == 2;
    const SpeedTracker::Drift& d = t_.drift[between ? 0 : static_cast<size_t>(cls)][sideIndex];
    const SpeedTracker::Drift& other = t_.drift[between ? 1 : static_cast<size_t>(1 - cls)][sideIndex];
    const int kept = std::min(t_.markCount, SpeedTracker::history);
    int back = kept;
    if (!between) {
        const int start = other.sum > 0 ? std::min(d.start, other.start) : d.start;
        back = std::min(t_.markCount - start, kept);
        // Marks just before the drift that lay between the classes belong to the new speed too:
        // a slower sender's first dots, a faster one's first dashes.
        while (back < kept &&
               t_.recentClass[static_cast<size_t>((t_.markCount - back - 1) % SpeedTracker::history)] == 2)
            ++back;
        // So do the marks of the character in progress: a sender changes speed between words.
        back = std::max(back, std::min(t_.charMarkCount, kept));
    }
    std::array<int32_t, SpeedTracker::history> v{};
    int n = 0;
    int32_t own = 0, gaps = 0;
    int ownCount = 0, gapCount = 0;
    for (int k = back; k >= 1; --k) {
        const auto slot = static_cast<size_t>((t_.markCount - k) % SpeedTracker::history);
        const int32_t length12 = t_.recentMarks[slot] * 12;
        v[static_cast<size_t>(n++)] = length12;
        if (t_.recentClass[slot] == cls) {
            own += length12;
            ++ownCount;
        }
        if (t_.recentGaps[slot] > 0) {
            gaps += t_.recentGaps[slot] * 12;
            ++gapCount;
        }
    }
    if (n < 2 || ownCount == 0) return false;
    std::sort(v.begin(), v.begin() + n);
    int split = -1;
    int32_t widest10 = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const int32_t ratio10 = v[static_cast<size_t>(i + 1)] * 10 / std::max<int32_t>(v[static_cast<size_t>(i)], 1);
        if (ratio10 > widest10) {
            widest10 = ratio10;
            split = i;
        }
    }
    const int32_t dot12 = t_.dots.mean12, dash12 = t_.dashes.mean12;
    const auto moved = [](int32_t now, int32_t before) {
        return now * 100 > before * (100 + movedPercent) ? 1 : now * 100 < before * (100 - movedPercent) ? -1 : 0;
    };
    int32_t newDot = dot12, newDash = dash12;
    bool fitted = false;
    if (widest10 >= groupsPart10) {
        int32_t low = 0;
        for (int i = 0; i <= split; ++i) low += v[static_cast<size_t>(i)];
        low /= split + 1;
        int lowCount = split + 1;
        // The shorter marks of the character in progress are the new speed's own, where the
        // group also holds dots from before the change.
        int32_t charLow = 0;
        int charLowCount = 0;
        for (int i = 0; i < std::min(t_.charMarkCount, 10); ++i) {
            const int32_t x = t_.charMarks[static_cast<size_t>(i)] * 12;
            if (x > v[static_cast<size_t>(split)]) continue;
            charLow += x;
            ++charLowCount;
        }
        if (charLowCount > 0) {
            charLow /= charLowCount;
            // Only where they part from the rest of the group as two speeds do, not as jitter.
            if (charLow * 100 > low * twoSpeedsPercent || low * 100 > charLow * twoSpeedsPercent) {
                low = charLow;
                lowCount = charLowCount;
            }
        }
        // At a new speed the fist keeps its shape: its dashes stand to its dots about as before,
        // and a longer mark among them is two run together or a carrier. With the dots where
        // they were, the dashes alone have changed, within what a fist can be.
        // Dashes found at the new speed just before are its dashes already.
        const bool newSpeed = moved(low, dot12) != 0;
        const bool keepShape = newSpeed && t_.marksSinceDashRefit >= jumpBackMarks;
        const int32_t shape100 = dash12 * 100 / std::max<int32_t>(dot12, 1);
        const int64_t least = keepShape ? static_cast<int64_t>(low) * shape100 * 10 / 1600 : int64_t{low} * fewestDotsInADash;
        const int64_t most = keepShape ? static_cast<int64_t>(low) * shape100 * 16 / 1000 : int64_t{low} * mostDotsInADash;
        int32_t high = 0;
        int highCount = 0;
        for (int i = split + 1; i < n; ++i) {
            const int32_t x = v[static_cast<size_t>(i)];
            if (x >= least && x <= most) {
                high += x;
                ++highCount;
            }
        }
        if (highCount > 0) {
            newDot = low;
            newDash = high / highCount;
            // A sender at a new speed who keeps his fist's shape: his dashes tell his unit as
            // well as his dots, and the few marks fitted give it better together.
            if (keepShape) newDot = static_cast<int32_t>((int64_t{low} * lowCount + int64_t{high} * 100 / shape100) / (lowCount + highCount));
            fitted = true;
        } else if (newSpeed) {
            newDot = low;
            if (keepShape) newDash = static_cast<int32_t>(int64_t{low} * shape100 / 100);
            fitted = true;
        }
    }
    if (!fitted) {
        // Marks between the classes move nothing unless they show dots and dashes of their own.
        if (between) return false;
        // One group alone moves its class by a factor a fist can change by at once; a burst
        // of noise far shorter than the dots waits for a sender's dashes to show.
        const int32_t mean = own / ownCount;
        const int32_t base = cls == 0 ? dot12 : dash12;
        if (cls == 0 && ownCount >= 2 && gapCount >= 2 && gaps / gapCount * fewestDotsInADash < mean) {
            // Marks taken for dots, the gaps between them far shorter: a much faster sender's
            // dashes, his dots lost in a filter set for a slower one. His gaps are his unit.
            newDot = gaps / gapCount;
            newDash = mean;
            fitted = true;
        } else if (mean * 100 < base * smallestFactor || mean * 100 > base * largestFactor) {
            return false;
        }
    }
    if (!fitted) {
        const int32_t mean = own / ownCount;
        if (cls == 0) {
            // The dashes follow, unless they were just found at the new speed already.
            newDot = mean;
            if (t_.marksSinceDashRefit >= jumpBackMarks) newDash = dash12 * mean / dot12;
        } else {
            newDash = mean;
            // Dashes grown longer, and the dots of the same character with them: a slower
            // sender, not a bug (whose key keeps its dots). The dots follow.
            if (side > 0) {
                int32_t dots = 0;
                int dotCount = 0;
                for (int i = 0; i < std::min(t_.charMarkCount, 10); ++i) {
                    const int16_t length = t_.charMarks[static_cast<size_t>(i)];
                    if (length > rx_.dashLimit) continue;
                    dots += length * 12;
                    ++dotCount;
                }
                if (dotCount > 0 && dots / dotCount * 100 >= dot12 * (100 + 2 * movedPercent)) newDot = dots / dotCount;
            }
        }
    }
    // The jump's direction is the dots': a fist whose dashes alone moved has none.
    const int jump = moved(newDot, dot12);
    const bool jumpBack = jump != 0 && jump == -t_.lastJump && t_.marksSinceJump < jumpBackMarks;
    if (jumpBack && !between && (d.marks + other.marks < 3 || d.sum + other.sum < driftLimit * 3 / 2)) return false;
    if (jump != 0) {
        // A new speed: the gaps after dots follow the dots.
        scaleClass(t_.gapsAfterDots, newDot, dot12);
        fillClass(t_.dots, newDot);
        t_.lastJump = jump;
        t_.marksSinceJump = 0;
        if (jump < 0) restorePulse(newDot);
    }
    if (moved(newDash, dash12) != 0) {
        // The gaps after dashes follow the dashes: a bug's operator times both by hand.
        scaleClass(t_.gapsAfterDashes, newDash, dash12);
        fillClass(t_.dashes, newDash);
        if (jump == 0) t_.marksSinceDashRefit = 0;
    }
    t_.drift = {};
    t_.refitted = true;
    return true;
}

bool ReceiverCore::trackMark(int16_t length, char element) {
    if (t_.charMarkCount < 10) t_.charMarks[static_cast<size_t>(t_.charMarkCount)] = length;
    ++t_.charMarkCount;
    t_.refitted = false;
    // The gap after a mark somewhat too long for a dash still counts when it stays inside the
    // character: the mark was a dash of a slower sender, not a carrier.
    const bool carrier = element == 0 && length > carrierUnits * rx_.rxUnit;
    t_.lastMarkCounted = !carrier;
    t_.lastElement = element == 'P' ? 'P' : 'L';
    if (carrier) return false;
    const int32_t value12 = length * 12;
    if (length * 100 < t_.dots.mean12 * noisePercent / 12) t_.marksSinceShort = 0;
    else if (t_.marksSinceShort < 99) ++t_.marksSinceShort;
    if (t_.marksSinceJump < 99) ++t_.marksSinceJump;

    // A mark between the two classes, far from both, may be a slower sender's dot or a faster
    // one's dash: it tells no speed by itself.
    const int32_t dot12 = t_.dots.mean12, dash12 = t_.dashes.mean12;
    int cls = element == 'P' ? 0 : 1;
    if (element != 0 && value12 * 100 > dot12 * betweenPercent[0] && value12 * 100 < dash12 * betweenPercent[1]) {
        // Just after the dashes alone were found longer, it is the dots that are behind.
        cls = t_.marksSinceDashRefit < jumpBackMarks ? 0 : 2;
    }
    if (t_.marksSinceDashRefit < 99) ++t_.marksSinceDashRefit;
    const auto slot = static_cast<size_t>(t_.markCount % SpeedTracker::history);
    t_.recentMarks[slot] = length;
    t_.recentClass[slot] = static_cast<int8_t>(cls);
    t_.recentGaps[slot] = 0;
    ++t_.markCount;
    if (cls == 2) {
        // Half of the latest marks between the classes: the classes no longer fit this sender,
        // whatever the drift says; the latest marks, fitted as dots and dashes, replace them.
        int betweenMarks = 0;
        for (int k = 1; k <= std::min(t_.markCount, betweenWindow); ++k)
            betweenMarks += t_.recentClass[static_cast<size_t>((t_.markCount - k) % SpeedTracker::history)] == 2 ? 1 : 0;
        if (betweenMarks * 2 >= betweenWindow && refit(2, 1)) {
            const bool moved = applyClasses();
            classCharacterAgain();
            return moved;
        }
        // Otherwise it adds half its weight to a drift the marks of the classes have started: as
        // a longer dot, as a shorter dash. The fit that follows tells which, from the marks
        // around it.
        if (t_.drift[0][0].sum + t_.drift[1][0].sum > 0)
            addDrift(t_.drift[0], t_.dots, hundredthsOfDoubling(value12, dot12) / 2, t_.markCount - 1, true, true);
        if (t_.drift[0][1].sum + t_.drift[1][1].sum > 0)
            addDrift(t_.drift[1], t_.dashes, hundredthsOfDoubling(value12, dash12) / 2, t_.markCount - 1, true, false);
    } else {
        LengthClass& own = cls == 0 ? t_.dots : t_.dashes;
        const int32_t off = hundredthsOfDoubling(value12, own.mean12);
        if (std::abs(off) <= farOff) addToClass(own, value12);
        addDrift(t_.drift[static_cast<size_t>(cls)], own, off, t_.markCount - 1, true);
        // A sender twice as slow: his first dot lies between the classes or among the shorter
        // dashes, and his dash after it far beyond the dashes. The dot counts in the drift the
        // dash starts, half as a longer dot.
        SpeedTracker::Drift& d = t_.drift[static_cast<size_t>(cls)][0];
        if (d.marks == 1 && d.start == t_.markCount - 1 && t_.markCount >= 2 && off >= slowMarkOff) {
            const int32_t before12 = t_.recentMarks[static_cast<size_t>((t_.markCount - 2) % SpeedTracker::history)] * 12;
            if (before12 * 100 > dot12 * slowDotPercent[0] && before12 * 100 < dash12 * slowDotPercent[1]) {
                d.sum += std::max<int32_t>(0, hundredthsOfDoubling(before12, dot12) / 2);
                ++d.marks;
                d.start = t_.markCount - 2;
            }
        }
    }
    // Dots and dashes drifting the same way add up: a new speed shows in both.
    for (size_t s = 0; s < 2; ++s) {
        const SpeedTracker::Drift& dots = t_.drift[0][s];
        const SpeedTracker::Drift& dashes = t_.drift[1][s];
        if (dots.sum + dashes.sum < driftLimit || dots.marks + dashes.marks < 2) continue;
        if (refit(dots.sum >= dashes.sum ? 0 : 1, s == 0 ? 1 : -1)) {
            const bool moved = applyClasses();
            classCharacterAgain();
            return moved;
        }
    }
    const bool moved = applyClasses();
    stretchForDrift();
    return moved;
}

void ReceiverCore::stretchForDrift() {
    const int32_t longer = t_.drift[0][0].sum + t_.drift[1][0].sum;
    if (longer <= 0 || t_.stretched) return;
    // Marks drifting longer than their classes, a change not yet sure: the gaps after them
    // may be longer too (a bug's hand-made dashes, the first marks of a slower sender), so
    // the character end and the first blank wait as much longer as the drift has grown, up
    // to twice.
    const double stretch = std::exp2(std::min<int32_t>(longer, 100) / 100.0);
    rx_.charEndLimit = toInt16(static_cast<int32_t>(rx_.charEndLimit * stretch));
    rx_.wordGapLimit = toInt16(std::min<int32_t>(static_cast<int32_t>(rx_.wordGapLimit * stretch), longestLimit));
    t_.stretched = true;
}

bool ReceiverCore::trackGap(int16_t length, bool insideCharacter) { return learnGap(length, insideCharacter, 0); }

// `marksAfter`: the marks already taken after this gap (one for a held gap).
bool ReceiverCore::learnGap(int16_t length, bool insideCharacter, int marksAfter) {
    const bool afterElement = t_.lastMarkCounted;
    t_.lastMarkCounted = false;
    if (t_.stretched) {
        rx_.charEndLimit = trackedCharEnd();
        followSpacing();
        t_.stretched = false;
    }
    if (t_.pulseFresh) {
        // The gap the latest pulse was in: the pulse would be the next mark of the character.
        t_.pulseFresh = false;
        t_.pulseGapAfter = toInt16(length - t_.pulseGapBefore - t_.pulseLength);
        t_.pulseMark = insideCharacter ? t_.charMarkCount : 0;
        if (marksAfter > 0 || t_.pulseGapAfter < 1 || t_.pulseMark >= 9) t_.pulseLength = 0;
    } else if (!insideCharacter) {
        t_.pulseLength = 0;
    }
    if (!insideCharacter) t_.charMarkCount = 0;
    if (!afterElement) return false;
    if (!insideCharacter) {
        if (length >= rx_.pauseLimit || length >= 999) {
            // A pause: the next sender may be another, at another speed either way.
            t_.drift = {};
            t_.lastJump = 0;
            t_.marksSinceShort = 0;
        }
        // A silence past the count says nothing of the spacing.
        if (length >= 999) return false;
        // Character and word gaps say nothing of the unit: Farnsworth spacing and a slow hand
        // stretch them apart from the elements. They set the first-blank limit instead.
        t_.charGaps[static_cast<size_t>(t_.nextGap)] = length * 1200 / std::max(t_.dots.mean12, 1);
        t_.nextGap = (t_.nextGap + 1) % SpeedTracker::gapWindow;
        if (t_.gapCount < SpeedTracker::gapWindow) ++t_.gapCount;
        if (t_.gapCount >= 4) {
            // The mean of the shorter half, which leaves out the word gaps among them.
            std::array<int32_t, SpeedTracker::gapWindow> sorted = t_.charGaps;
            const auto n = static_cast<size_t>(t_.gapCount);
            std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
            int32_t sum = 0;
            for (size_t i = n / 8; i < n / 2; ++i) sum += sorted[i];
            const auto kept = static_cast<int32_t>(n / 2 - n / 8);
            t_.usualGap100 = (sum + kept / 2) / kept;
        }
        followSpacing();
        return false;
    }
    if (marksAfter == 0 && t_.charMarkCount < 10) t_.innerGaps[static_cast<size_t>(t_.charMarkCount)] = length;
    const int before = t_.markCount - marksAfter;
    if (before > 0) t_.recentGaps[static_cast<size_t>((before - 1) % SpeedTracker::history)] = length;
    // Element gaps tell a change of speed with the marks before them.
    LengthClass& gaps = t_.lastElement == 'P' ? t_.gapsAfterDots : t_.gapsAfterDashes;
    const int32_t off = hundredthsOfDoubling(length * 12, gaps.mean12);
    addDrift(t_.drift[t_.lastElement == 'P' ? 0 : 1], gaps, off, before, false);
    if (std::abs(off) <= farOff) addToClass(gaps, length * 12);
    return applyClasses();
}

}  // namespace didah
