#include <algorithm>
#include <cstdint>

#include "state/program_state.h"
#include "status/status_line.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace didah {

void applyTxUnit() {
    if (tx.txUnit > 0) {
        tx.keyingDurations.fill(tx.txUnit);
        reportUnitsInUse();
        return;
    }
    // Weight times unit is worked out in 32 bits and each slot stops at the largest 16-bit
    // length: a long unit gives long slots instead of wrapping to negative ones.
    const int unit = std::min(-static_cast<int>(tx.txUnit), static_cast<int>(INT16_MAX));
    tx.txUnit = static_cast<int16_t>(unit);
    for (size_t i = 0; i < tx.keyingDurations.size(); ++i) {
        const int duration = tx.keyingWeights[i] * unit / 100;
        tx.keyingDurations[i] = static_cast<int16_t>(std::min<int>(duration, INT16_MAX));
    }
    reportUnitsInUse();
}

}  // namespace didah
