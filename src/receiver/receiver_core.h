// The decoding core of a receiver: the persistence filter, marks and gaps classed by the limits
// derived from the unit, the Morse lookup, the speed synchronisation and the speed tracking. It
// works on the records it is given and says what it found through its reports, so a station can
// run one for each signal it hears; the program's own receiver is one of them.
#pragma once

#include <cstdint>

#include "receiver/receiver_reports.h"
#include "state/receiver_state.h"
#include "state/speed_tracker.h"

namespace didah {

class ReceiverCore {
public:
    // `tracking` is read at every mark and gap: the speed tracker follows the sender while it
    // is true.
    ReceiverCore(ReceiverState& state, SpeedTracker& tracker, const bool& tracking, ReceiverReports& reports);
    ReceiverCore(const ReceiverCore&) = delete;
    ReceiverCore& operator=(const ReceiverCore&) = delete;

    void reportTo(ReceiverReports& reports) { reports_ = &reports; }
    ReceiverState& state() { return rx_; }
    SpeedTracker& tracker() { return t_; }

    // rawSample -> keyDown: a level that disagrees with keyDown for more than filterCount ticks
    // in a row is taken.
    void filter();
    // One tick of element timing on keyDown: a mark grows or ends, a gap grows, ends a character
    // or gives its blanks.
    void decodeTick();
    // One tick of the speed synchronisation (syncState 1 to 3).
    void syncTick();
    // The unit from the five marks and spaces the synchronisation measured.
    void estimateUnit();

    // The dash limit, the blanks' limits and the end of a character, from rxUnit.
    void recomputeLimits();
    // The end-of-character part alone (charEndLimit, charEndHalf, dashLimitHalf).
    void recomputeCharEnd();
    // A new unit: the filter length it implies, no character in progress, the limits again.
    void resetForUnit();

    // Speed tracking (off unless `tracking`).
    void restartTracking();
    // Return true when rxUnit or filterCount moved (the reports have then been told).
    bool trackMark(int16_t length, char element);
    bool trackGap(int16_t length, bool insideCharacter);
    // The sender's dot, in twelfths of a tick.
    int32_t estimatedUnit12() const { return t_.dots.mean12; }
    int16_t usualCharGap() const;

private:
    void markTick();
    void markEnd();
    void gapTick();

    // The speed tracker's steps (speed_tracking.cpp).
    int16_t trackedCharEnd() const;
    int16_t trackedCharEnd(char after) const;
    bool holdCharacter();
    void holdGap(int16_t gap);
    void settleHeldGaps(bool now);
    bool learnGap(int16_t length, bool insideCharacter, int marksAfter);
    void stretchForDrift();
    void classMarks(int from, int to);
    void restorePulse(int32_t dot12);
    bool isNoisePulse(int16_t length) const;
    void joinPulse();
    bool applyClasses();
    void followSpacing();
    void classCharacterAgain();
    bool refit(int cls, int side);

    ReceiverState& rx_;
    SpeedTracker& t_;
    const bool& tracking_;
    ReceiverReports* reports_;
};

}  // namespace didah
