// Tick calibration: how many empty passes make a tick of about 5 ms on this machine.
#pragma once

#include <cstdint>

namespace didah {

inline constexpr int16_t kCalibTicksLimit = 32750;

// The pacing count for `ticks` unpaced ticks a second: floor(ticks x 0.3) - 300, never negative.
int16_t delayCountFor(int16_t ticks);
// Counts mode-1 ticks into run.calibTicks until the one-second timer clears run.timerFlag.
void countOneSecond();

}  // namespace didah
