/*
 * Paints row 1 from the shared rx, logs and run state, and blanks part of it for prompts; nothing
 * here watches that state, so a changed setting shows only after another redraw.
 */
#include "controls/status_line.h"

#include <string>

#include "platform/machine.h"
#include "receiver/receiver_state.h"
#include "startup/program_state.h"
#include "transmitter/transmitter.h"
#include "transmitter/transmitter_state.h"

namespace didah {

void drawStatusLine() {
    // Drawing moves the cursor, so its position is kept here and restored last.
    const int row = platform::cursorRow();
    const int col = platform::cursorCol();
    platform::locate(1, 1);
    platform::printUsing(" L.U.RIC ##   NFIL ## ", {rx.rxUnit, rx.filterCount});
    platform::print(rx.reducedCharEnd == 1 ? " R " : " N ");
    platform::printUsing("  MEM &&&     ", {std::string(rx.memorising == 1 ? "INS" : "DIS")});
    platform::printUsing("   NMEM #####", {logs.textLogCount});
    platform::print("  F1 = HELP ");
    platform::locate(1, 61);
    // The blanks match the text's 13 columns, 61 to 73, so switching synchronisation off erases
    // it.
    platform::print(rx.syncRequested == 1 ? "in SINCRONIZ " : "             ");
    platform::locate(1, 75);
    platform::print(run.txMode == 1 ? "TRASM" : "RICEZ");
    reportUnitsInUse();
    platform::reportTransmitting(run.txMode == 1);
    // Every redraw also drops what waits to be sent and stops a file being sent.
    discardWaitingCharacters();
    if (run.fileTxActive == 1) {
        run.fileTxActive = 0;
        tx.txFile.reset();
    }
    platform::locate(row, col);
}

void clearPromptArea() {
    platform::locate(1, 20);
    // Blanks columns 20 to 61, leaving the mode word at 75 standing.
    platform::print(std::string(42, ' '));
}

}  // namespace didah
