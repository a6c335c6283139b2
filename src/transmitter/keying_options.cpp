/*
 * Converts pitch and lead time into 16-bit counts, limiting each result before the cast so that
 * extreme settings cannot wrap negative.
 */
#include "transmitter/keying_options.h"

#include <algorithm>
#include <cmath>

#include "platform/machine.h"
#include "state/program_state.h"

namespace didah {

namespace {
constexpr double kTimerClockHz = 1193182.0;
constexpr int16_t kDosDivisor = 1492;
}  // namespace

int16_t sidetoneDivisorFor(int hz) {
    if (hz <= 0) return kDosDivisor;
    // Pitches from 1 to 36 Hz all stop at 32767.
    return static_cast<int16_t>(std::clamp(std::lround(kTimerClockHz / hz), 1L, 32767L));
}

int16_t leadTicksFor(int ms) {
    if (ms <= 0) return 0;
    const int64_t tickNs = platform::tickCostUs * 1000 + int64_t{std::max<int16_t>(cfg.delayCount, 0)} * platform::emptyPassCostNs;
    // With 3 ms ticks, 10 ms gives 4.
    return static_cast<int16_t>(std::min<int64_t>((int64_t{ms} * 1'000'000 + tickNs - 1) / tickNs, 32767));
}

}  // namespace didah
