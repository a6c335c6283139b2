#include "controls/function_keys.h"

#include <algorithm>
#include <string>

#include "pc/saved_cursor.h"
#include "platform/machine.h"
#include "receiver/histograms.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "recording/recording.h"
#include "state/program_state.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"
#include "status/status_line.h"

namespace didah {

namespace {

bool shiftHeld() { return (platform::biosShiftState() & 0x03) != 0; }
bool ctrlAndAltHeld() { return (platform::biosShiftState() & 0x0C) == 0x0C; }

// A new receive unit: the transmit unit follows it, and every threshold is derived again.
void takeReceiveUnit(int unit) {
    rx.rxUnit = static_cast<int16_t>(unit);
    tx.txUnit = rx.rxUnit;
    applyTxUnit();
    recomputeReceiveThresholds();
    stopSendingAtRedraw();
}

}  // namespace

void onF2() {
    if (shiftHeld()) {
        if (rx.syncRequested == 0) {
            rx.syncRequested = 1;
            rx.syncState = 1;
        } else {
            rx.syncRequested = 0;
            rx.syncState = 0;
        }
        redrawStatusLine();
    } else if (run.txMode == 0) {
        enterReceiveUnit();
    } else {
        enterTransmitUnit();
    }
}

void onF3() {
    if (shiftHeld()) {
        rx.reducedCharEnd = rx.reducedCharEnd == 1 ? 0 : 1;
        recomputeCharEnd();
        redrawStatusLine();
    } else {
        enterFilterCount();
    }
}

void onF4() {
    if (shiftHeld()) {
        clearHistograms();
        clearTxStatistics();
    } else {
        rx.memorising = rx.memorising == 1 ? 0 : 1;
        redrawStatusLine();
    }
}

void onF5() {
    if (!shiftHeld()) redrawStatusLine();
    else if (run.txMode == 0) showHistograms();
    else showTxStatistics();
}

void onF9() {
    if (ctrlAndAltHeld()) {
        if (run.egaMode == 0) screenDump();
        return;
    }
    takeReceiveUnit(std::max(rx.rxUnit - 1, 1));
}

// F9 stops at 1 and F10 at 99: from a larger unit typed with F2, F9 steps down by one and F10
// drops to 99.
void onF10() { takeReceiveUnit(std::min(rx.rxUnit + 1, 99)); }

void enterReceiveUnit() {
    const SavedCursor saved;
    const platform::StationPrompt prompt(
        "Receive unit (L.U.RICEZ.): type the length of a dot in ticks (240 / WPM at the 5 ms tick), then Enter");
    clearPromptArea();
    platform::locate(1, 1);
    // A unit below 1 is asked for again right after the refused reply, on the same row. The
    // text is printed before the line input, so a reply that is no integer gets "? " alone.
    do {
        platform::print(" L.U.RICEZ. =" + platform::intText(rx.rxUnit) + " NUOVO VAL =");
        rx.rxUnit = platform::inputInteger("", true);
    } while (rx.rxUnit < 1);
    tx.txUnit = rx.rxUnit;
    applyTxUnit();
    saved.restore();
    rx.syncState = 0;
    rx.syncRequested = 0;
    recomputeReceiveThresholds();
    stopSendingAtRedraw();
}

void enterTransmitUnit() {
    const SavedCursor saved;
    const platform::StationPrompt prompt(
        "Transmit unit (L.U.TRASM.): type the length of a dot in ticks, 0 or below for an uneven hand-sent "
        "rhythm, then Enter");
    platform::locate(1, 1);
    platform::print(std::string(45, ' '));
    platform::locate(1, 1);
    platform::print(" L.U.TRASM. =" + platform::intText(tx.txUnit) + " NUOVO VAL =");
    tx.txUnit = platform::inputInteger("", true);
    saved.restore();
    applyTxUnit();
}

void enterFilterCount() {
    const SavedCursor saved;
    const platform::StationPrompt prompt(
        "Noise filter (N. FILTRAGGIO): type how many ticks a new level must hold (0: no filter), then Enter");
    clearPromptArea();
    platform::locate(1, 1);
    platform::print("N. FILTRAGGIO  =" + platform::intText(rx.filterCount) + " NUOVO VAL ");
    rx.filterCount = platform::inputInteger("", true);
    saved.restore();
    redrawStatusLine();
}

}  // namespace didah
