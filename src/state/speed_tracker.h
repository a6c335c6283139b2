// The record of the speed tracker (--track-speed): the sender's dots, dashes and element gaps as
// three classes of lengths, the latest marks that tell a change of speed, his spacing, and the gap
// the receiver holds back while the mark after it may still turn out to be a noise pulse.
#pragma once

#include <array>
#include <cstdint>

namespace didah {

// The command line's choice; resetProgramState leaves it alone.
extern bool trackSpeed;

struct SpeedTracker {
    // One class of lengths in twelfths of a tick: the latest samples, oldest overwritten first,
    // the same kept in order, and what they give: the trimmed mean and the samples an eighth
    // from either end (the class's spread).
    struct LengthClass {
        static constexpr int size = 32;
        std::array<int32_t, size> samples{};
        std::array<int32_t, size> sorted{};
        int next = 0;
        int32_t mean12 = 0, low12 = 0, high12 = 0;
        int fresh = 0;  // samples still to come that count four times: the class was just filled
    };
    // The unit shown and used for the gaps follows the dots; the dashes have a class of their
    // own, so a bug's hand-made dashes do not pull it, and so have the element gaps after dots
    // and after dashes (a bug makes the first, its operator the second).
    LengthClass dots, dashes, gapsAfterDots, gapsAfterDashes;
    char lastElement = 'P';  // how the mark before the gap now growing was classed

    // The latest real marks: their lengths, the class each was taken for (0 dots, 1 dashes,
    // 2 neither: between the two), the gap after each, and the count of real marks so far.
    static constexpr int history = 8;
    std::array<int16_t, history> recentMarks{};
    std::array<int8_t, history> recentClass{};
    std::array<int16_t, history> recentGaps{};  // the element gap after each, 0 for none (yet)
    int markCount = 0;
    // For dots and dashes, the evidence that they have grown longer or shorter than their class:
    // the sum of how far (in hundredths of a doubling) the latest marks stood beyond the class's
    // spread, from the mark where it started, and how many marks it holds.
    struct Drift {
        int32_t sum = 0;
        int start = 0;
        int marks = 0;
    };
    std::array<std::array<Drift, 2>, 2> drift{};  // [dots, dashes][longer, shorter]
    int lastJump = 0;        // the last change of speed: +1 slower, -1 faster, 0 none yet
    int marksSinceJump = 99;
    // Real marks since the last one far shorter than a dot. None at the start: the first marks
    // after a restart or a pause may be a much faster sender's, not noise.
    int marksSinceShort = 0;
    int marksSinceDashRefit = 99;  // real marks since the dashes alone were found longer or shorter
    bool stretched = false;    // the character end and the first blank wait longer for marks drifting longer

    // Marks longer than this are too long for a dash (ticks).
    int16_t markLimit = 0;

    // The gap that ended when the mark in progress started, and the receiver's state as it was
    // then: the gap is taken when the mark ends, unless the mark was a noise pulse, which joins
    // it to the gap after.
    bool gapPending = false;
    int16_t gapBefore = 0;
    bool gapInside = false;
    int16_t charDoneBefore = 1, blank1Before = 1, blank2Before = 1, blank3Before = 2;
    // Ticks of gap and pulse that the gap now growing continues, already in the element log.
    int16_t joined = 0;
    // A gap past the character end and short of half as long again is a slower sender's element
    // gap as much as a character gap: the character waits for the mark after it, which may show
    // the new speed. How the mark before the gap was classed, for when it is taken.
    bool holding = false;
    // The held gaps of the character in progress, decided together once the marks after them
    // have shown a new speed or none: each gap's length, the place in `charMarks` of the mark
    // after it, how the mark before it was classed, and the real marks counted before it.
    struct HeldGap {
        int16_t length = 0;
        int mark = 0;
        char before = 'P';
        bool counted = false;
        int markCount = 0;
    };
    static constexpr int mostHeld = 4;
    std::array<HeldGap, mostHeld> held{};
    int heldCount = 0;
    bool refitted = false;  // the mark just taken gave new classes
    // The latest pulse taken for noise, in the gap before the character in progress or inside
    // it: given back as a dot when the marks after it show a sender fast enough to make it one.
    // Its length (0 for none), the gap before it, the gap after it, the place in `charMarks` of
    // the mark it would be; `pulseFresh` until the gap it was in has been taken.
    int16_t pulseLength = 0, pulseGapBefore = 0, pulseGapAfter = 0;
    int pulseMark = 0;
    bool pulseFresh = false;

    // The latest character gaps in hundredths of the unit (gaps that ended a character, word
    // gaps among them), `gapCount` of them so far, and the usual one they give: the first blank
    // waits for a gap clearly longer than this sender's character gaps. Kept relative to the
    // unit, they follow a change of speed at once.
    static constexpr int gapWindow = 32;
    std::array<int32_t, gapWindow> charGaps{};
    int nextGap = 0;
    int gapCount = 0;
    int32_t usualGap100 = 0;  // 0 until four have been seen
    // The marks of the character in progress, so that a new speed found in its middle can
    // class its earlier marks again.
    std::array<int16_t, 10> charMarks{};
    std::array<int16_t, 10> innerGaps{};  // the gap before each of them, taken as inside the character
    int charMarkCount = 0;
    bool lastMarkCounted = false;  // the mark before the gap now ending was a dot or a dash
};

extern SpeedTracker tracker;

}  // namespace didah
