// The keyer's operator settings in the program's units: a pitch as timer channel 2's divisor, a
// lead time in ticks.
#pragma once

#include <cstdint>

namespace didah {

// Timer channel 2's divisor for a pitch in Hz (1193182 / hz; 0 or less: the DOS program's 1492).
int16_t sidetoneDivisorFor(int hz);
// The ticks of a lead time in milliseconds at the pacing count in use, rounded up.
int16_t leadTicksFor(int ms);

}  // namespace didah
