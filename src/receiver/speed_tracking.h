// Following the sender's speed (--track-speed): the receiver keeps an estimate of the unit from
// the dots, dashes and element gaps it measures and moves rxUnit, and the limits derived from
// it, when the sender has changed speed. Off unless asked for on the command line.
#pragma once

#include <cstdint>

#include "state/speed_tracker.h"

namespace didah {

// Starts the estimate afresh from rxUnit (F2, F9, F10, a synchronisation, every other moment
// the receive thresholds are derived again).
void restartSpeedTracking();
// A mark has ended: `element` is 'P' or 'L' as the current limits classed it, 0 when too long.
void trackMark(int16_t length, char element);
// A gap has ended at the start of a mark; `insideCharacter` when it did not end the character.
void trackGap(int16_t length, bool insideCharacter);
// The unit the samples stand for, in twelfths of a tick.
int32_t estimatedUnit12();
// This sender's usual character gap in ticks.
int16_t usualCharGap();

}  // namespace didah
