#pragma once

#include <string_view>

namespace didah {

// Rebuilds keyingDurations from txUnit (a value <= 0 selects the weighted rhythm).
void applyTxUnit();
// Runs transmitter passes while txMode is 1; returns when it finds txMode 0.
void transmitStep();
void toggleRxTx();
void toneBurst();
// The exit dialogue asks with the transmitter off the air: the character being keyed is given
// up (its mark so far goes to the element log), the key comes up and PTT goes off on the serial
// port too, break included, and on a rig over CAT and a keyed tone; a 1750 Hz burst stops. A receiving station's lines keep their
// rest (mode 2's power, the BayCom modem's TXD), which the dialogue never moves.
void releaseForDialogue();
// Carrying on after the dialogue: a transmission goes on from the next character, PTT on again.
void resumeAfterDialogue();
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
