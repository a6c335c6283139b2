#pragma once

#include <string_view>

namespace didah {

// Rebuilds keyingDurations from txUnit (a value <= 0 selects the weighted rhythm).
void applyTxUnit();
// Runs transmitter passes while txMode is 1; returns when it finds txMode 0.
void transmitStep();
void toggleRxTx();
void toneBurst();
// Event handlers.
void onF6();
void onF7();
void onF8();
// Beacon and responder: the station calls them as the receiver reports characters, pauses and
// long silences.
void responderTest(std::string_view decoded);
void responderReset();
void beaconTest();
// Drops the characters waiting to be sent. The closing "@" of a beacon or responder
// transmission is kept, so an unattended station always returns to receiving.
void discardWaitingCharacters();
// What a status-line redraw does to a transmission: the characters waiting are dropped and a
// file being sent stops (F5 is the operator's way to do it).
void stopSendingAtRedraw();
// The status line redrawn, with what a redraw does to a transmission.
void redrawStatusLine();
// The transmitter's counters on row 1 (Shift+F5 while transmitting), and their reset.
void showTxStatistics();
void clearTxStatistics();

}  // namespace didah
