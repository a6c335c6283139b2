/*
 * Each handler reads the Shift state as it runs and picks one of two actions.
 */
#include "platform/machine.h"
#include "transmitter/lines_and_files.h"
#include "transmitter/transmitter.h"

namespace didah {

namespace {

// Bit 0 is right Shift, bit 1 left.
bool shiftHeld() { return (platform::biosShiftState() & 0x03) != 0; }

}  // namespace

void onF6() {
    if (shiftHeld()) toneBurst();
    else toggleRxTx();
}

void onF7() {
    if (shiftHeld()) enterTxFileName();
    else enterMemoLine();
}

void onF8() {
    if (shiftHeld()) startFileTransmission();
    else chooseLine();
}

}  // namespace didah
