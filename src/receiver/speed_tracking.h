// Following the sender's speed (--track-speed): the receiver learns the sender's dots, dashes
// and element gaps from what it measures, derives the limits from them, and moves rxUnit with
// his dots. Off unless asked for on the command line.
#pragma once

#include <cstdint>

#include "state/speed_tracker.h"

namespace didah {

// Starts afresh from rxUnit, as if the sender kept the textbook's timing at that unit (F2, F9,
// F10, a synchronisation, every other moment the receive thresholds are derived again).
void restartSpeedTracking();
// A mark has ended: `element` is 'P' or 'L' as the current limits classed it, 0 when too long.
void trackMark(int16_t length, char element);
// A gap has ended; `insideCharacter` when it did not end the character. The receiver gives it
// when the mark after it ends, so that a noise pulse can join the gaps either side.
void trackGap(int16_t length, bool insideCharacter);
// The sender's dot, in twelfths of a tick.
int32_t estimatedUnit12();
// This sender's usual character gap in ticks.
int16_t usualCharGap();

}  // namespace didah
