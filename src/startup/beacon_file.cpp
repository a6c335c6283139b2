#include "startup/beacon_file.h"

#include <string>

#include "platform/machine.h"
#include "startup/config_file.h"
#include "state/transmitter_state.h"

namespace didah {

void takeBeaconLine(std::string_view line) {
    if (line.empty() || line.front() == '\'') return;
    if (tx.beaconLineCount >= 10) return;
    if (tx.beaconLineCount == 0) {
        // Only the first character counts: "10" gives 1, a blank 1, a letter 9.
        int period = static_cast<unsigned char>(line.front()) - 48;
        if (period < 1) period = 1;
        if (period > 9) period = 9;
        tx.beaconPeriod = static_cast<int16_t>(period);
    } else {
        tx.beaconLines[tx.beaconLineCount] = std::string(line);
    }
    ++tx.beaconLineCount;
}

void readBeaconFile() {
    auto file = platform::openInput(kBeaconFileName);
    // Lines after the tenth counted one are ignored, so they are not read either.
    while (tx.beaconLineCount < 10) {
        auto line = file->readLine(kSettingsLineKeep);
        if (!line) break;
        takeBeaconLine(*line);
    }
}

}  // namespace didah
