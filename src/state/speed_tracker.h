// The record of the speed tracker (--track-speed): the unit samples the receiver has measured and
// what it derived from them.
#pragma once

#include <array>
#include <cstdint>

namespace didah {

// The command line's choice; resetProgramState leaves it alone.
extern bool trackSpeed;

struct SpeedTracker {
    // The latest unit samples in twelfths of a tick (a dot or an element gap counts as its
    // length, a dash as a third of it), oldest overwritten first. The unit is the trimmed mean
    // of them all; the last few alone tell a change of sender from the spread of one fist.
    static constexpr int window = 48;
    static constexpr int recent = 8;
    std::array<int32_t, window> samples{};
    int next = 0;
    // Worked out from the sorted window whenever it changes: its trimmed mean and the
    // samples an eighth from either end.
    int32_t unit12 = 0, lowEighth12 = 0, highEighth12 = 0;
    int offSide = 0;   // +1 or -1: the latest samples all stood far above or below the unit
    int offCount = 0;  // how many in a row
    // A much faster speed taken at once is on probation: the window it replaced comes back if
    // the marks that follow look like a burst of noise rather than a sender (too long for
    // dashes, no element gaps between them).
    std::array<int32_t, window> replaced{};
    bool onProbation = false;
    int probationMarks = 0, probationGaps = 0, probationLong = 0;
    // The latest character gaps in hundredths of the unit (gaps that ended a character, word
    // gaps among them), `gapCount` of them so far: the first blank waits for a gap clearly
    // longer than this sender's character gaps. Kept relative to the unit, they follow a
    // change of speed at once.
    static constexpr int gapWindow = 32;
    std::array<int32_t, gapWindow> charGaps{};
    int nextGap = 0;
    int gapCount = 0;
    // The marks of the character in progress, so that a new speed found in its middle can
    // class its earlier marks again.
    std::array<int16_t, 10> charMarks{};
    int charMarkCount = 0;
    bool lastMarkCounted = false;  // the mark before the gap now ending was a dot or a dash
    uint8_t longMarks = 0;         // bit 0 the latest mark, bit 3 the fourth latest: too long
};

extern SpeedTracker tracker;

}  // namespace didah
