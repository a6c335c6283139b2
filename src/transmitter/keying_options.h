// Operator settings of the keyer that the command line gives (the DOS program had none of them):
// the sidetone's pitch and the PTT lead time. Their defaults are the DOS program's behaviour.
#pragma once

#include <cstdint>

namespace didah {

struct KeyingOptions {
    int sidetoneHz = 0;  // 0: the PIT divisor 1492 of the DOS program (799.7 Hz)
    int pttLeadMs = 0;   // from PTT on to the first element, beyond the lead-in unit
};

extern KeyingOptions keyingOptions;

// The PIT channel 2 divisor of a pitch (0: the DOS program's 1492).
int16_t sidetoneDivisorFor(int hz);
// The ticks of a lead time in milliseconds at the pacing count in use (rounded up).
int16_t leadTicksFor(int ms);
// A fresh transmitter takes the options (resetProgramState calls it).
void applyKeyingOptions();

}  // namespace didah
