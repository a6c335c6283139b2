/*
 * Draws the top row of the screen and reports the units in use to the platform. The drawing
 * functions put the cursor back where it was, so they can be called in the middle of other output;
 * clearPromptArea leaves it after its blanks.
 */
#include "status/status_line.h"

#include <string>

#include "pc/saved_cursor.h"
#include "platform/machine.h"
#include "state/program_state.h"
#include "state/receiver_state.h"
#include "state/transmitter_state.h"

namespace didah {

void drawStatusLine() {
    const SavedCursor saved;
    platform::locate(1, 1);
    platform::printUsing(" L.U.RIC ##   NFIL ## ", {rx.rxUnit, rx.filterCount});
    platform::print(rx.reducedCharEnd == 1 ? " R " : " N ");
    platform::printUsing("  MEM &&&     ", {std::string(rx.memorising == 1 ? "INS" : "DIS")});
    platform::printUsing("   NMEM #####", {logs.textLogCount});
    platform::print("  F1 = HELP ");
    platform::locate(1, 61);
    // Both texts are 13 characters long, so the blanks wipe out the whole notice.
    platform::print(rx.syncRequested == 1 ? "in SINCRONIZ " : "             ");
    platform::locate(1, 75);
    platform::print(run.txMode == 1 ? "TRASM" : "RICEZ");
    reportUnitsInUse();
    platform::reportTransmitting(run.txMode == 1);
    saved.restore();
}

void drawUnitFields() {
    // Two places hold -9 to 99; for 100 or -10 the whole line is drawn instead of these fields
    // alone.
    const auto fits = [](int16_t value) { return value >= -9 && value <= 99; };
    if (!fits(rx.rxUnit) || !fits(rx.filterCount)) {
        drawStatusLine();
        return;
    }
    const SavedCursor saved;
    platform::locate(1, 1);
    platform::printUsing(" L.U.RIC ##   NFIL ## ", {rx.rxUnit, rx.filterCount});
    reportUnitsInUse();
    saved.restore();
}

void clearPromptArea() {
    platform::locate(1, 20);
    // Covers columns 20 to 61.
    platform::print(std::string(42, ' '));
}

void reportUnitsInUse() {
    // Uniform units fill every slot alike; the weighted rhythm goes as the negative unit it was
    // entered as.
    const bool weighted = tx.keyingDurations[0] != tx.keyingDurations[1];
    // A weighted unit of 20 is reported as -20.
    platform::reportUnits(rx.rxUnit, weighted ? -tx.txUnit : tx.txUnit, cfg.delayCount);
}

}  // namespace didah
