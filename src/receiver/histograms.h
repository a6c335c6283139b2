#pragma once

#include <array>
#include <cstdint>

namespace didah {

void showHistograms();
void findPeaks(const std::array<int16_t, 501>& histogram, int highestIndex);
// Shift+F4: erases the bars of lengths 0-200 and zeroes those counters.
void clearHistograms();

}  // namespace didah
