#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "state/program_state.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace didah {

namespace {

constexpr int16_t kReplyUnit = 15;

void printTimeStamp() { platform::print(" " + platform::timeOfDay() + " "); }

// A reply always starts a transmission; the line is queued at its first pass.
void sendReply(std::string_view line) {
    tx.txLine = std::string(line) + "@";
    if (run.txMode == 0) {
        toggleRxTx();
        tx.automaticTx = 1;
    }
    tx.txLinePending = 1;
    tx.lastBeaconMinute = tx.beaconMinute;
}

void advanceBeaconLine() {
    tx.beaconIndex = static_cast<int16_t>(tx.beaconIndex + 1);
    if (tx.beaconIndex >= tx.beaconLineCount - 1) tx.beaconIndex = 0;
}

}  // namespace

void responderTest(std::string_view decoded) {
    // With no trigger text only KA is answered.
    bool triggered = false;
    if (cfg.responderLength > 0) {
        const size_t index = static_cast<size_t>(tx.responderMatch);
        if (index < cfg.responderChars.size() && decoded == cfg.responderChars[index]) {
            tx.responderMatch = static_cast<int16_t>(tx.responderMatch + 1);
        } else {
            tx.responderMatch = 0;
        }
        triggered = tx.responderMatch >= cfg.responderLength;
    }
    if (triggered) {
        // A trigger ending in KA gets the call-sign reply, burst included, instead of R R R.
        tx.responderMatch = 0;
        toneBurst();
        printTimeStamp();
        tx.txUnit = kReplyUnit;
        applyTxUnit();
        sendReply("  n0call  ");
    } else if (decoded == "%") {
        sendReply("  r r r   ");
    }
}

void responderReset() { tx.responderMatch = 0; }

void beaconTest() {
    const std::string time = platform::timeOfDay();
    tx.beaconMinute = static_cast<int16_t>(time.size() > 4 ? time[4] - '0' : 0);
    // Without message lines there is nothing to send: the transmitter is not keyed up and
    // down for empty transmissions.
    if (tx.beaconLineCount - 1 <= 0) return;
    const int distance = tx.beaconMinute - tx.lastBeaconMinute;
    if ((distance < 0 ? -distance : distance) < tx.beaconPeriod) return;
    tx.lastBeaconMinute = tx.beaconMinute;
    printTimeStamp();
    tx.txLine = tx.beaconLines[static_cast<size_t>(tx.beaconIndex + 1)] + "@";
    switch (tx.beaconType) {
        case 1:
            if (tx.beaconPhase == 0) {
                cfg.toneKeying = 0;
                cfg.sidetoneOff = 1;
                tx.lastBeaconMinute = 0;
                tx.beaconPhase = 1;
            } else {
                tx.beaconPhase = 0;
                cfg.toneKeying = 1;
                cfg.sidetoneOff = 0;
                advanceBeaconLine();
            }
            break;
        case 2:
            cfg.toneKeying = 1;
            cfg.sidetoneOff = 0;
            advanceBeaconLine();
            break;
        case 3:
            cfg.toneKeying = 0;
            cfg.sidetoneOff = 1;
            advanceBeaconLine();
            break;
        default:
            break;
    }
    toggleRxTx();
    tx.automaticTx = run.txMode;
    tx.txLinePending = 1;
}

}  // namespace didah
