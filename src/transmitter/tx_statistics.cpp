// The transmitter's counters of characters, dots, dashes, spaces and units keyed.
#include <string>

#include "platform/machine.h"
#include "pc/saved_cursor.h"
#include "state/transmitter_state.h"
#include "transmitter/transmitter.h"

namespace didah {

// Builds the whole row as one string before printing it at row 1, column 1, and puts the cursor
// back where it stood. The counters are only read here.
void showTxStatistics() {
    const SavedCursor saved;
    platform::locate(1, 1);
    std::string line = "N.CAR" + platform::intText(tx.txCharCount);
    line += "   N.PUNTI" + platform::intText(tx.txDotCount);
    line += "  N.LINEE " + platform::intText(tx.txDashCount);
    line += "  N.SPAZI " + platform::intText(tx.txSpaceCount);
    line += "  N.UNITA " + platform::intText(tx.txUnitCount);
    // Blanks to cover what a longer earlier line left behind, as after a reset has shortened the
    // numbers.
    line += "    ";
    platform::print(line);
    saved.restore();
}

void clearTxStatistics() {
    tx.txCharCount = tx.txDotCount = tx.txDashCount = tx.txSpaceCount = tx.txUnitCount = 0;
}

}  // namespace didah
