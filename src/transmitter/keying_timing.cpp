#include <algorithm>
#include <cstdint>

#include "platform/machine.h"
#include "receiver/receiver_state.h"
#include "startup/program_state.h"
#include "transmitter/transmitter.h"
#include "transmitter/transmitter_state.h"

namespace didah {

void reportUnitsInUse() {
    // Uniform units fill every slot alike; the weighted rhythm goes as the negative unit it was
    // entered as.
    const bool weighted = tx.keyingDurations[0] != tx.keyingDurations[1];
    platform::reportUnits(rx.rxUnit, weighted ? -tx.txUnit : tx.txUnit, cfg.delayCount);
}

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
