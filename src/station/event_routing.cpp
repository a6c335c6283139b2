// What the receiver and the transmitter report, and what the station makes of it.
#include <string_view>

#include "receiver/receive_step.h"
#include "recording/recording.h"
#include "state/receiver_state.h"
#include "state/text_log_full.h"
#include "state/transmitter_state.h"
#include "station/station.h"
#include "transmitter/transmitter.h"

namespace didah {

namespace {

void transmitUnitFollows() {
    // With any value other than 1 the transmit speed stays as it was set.
    if (rx.txFollowsRx != 1) return;
    tx.txUnit = rx.rxUnit;
    applyTxUnit();
}

// Adds the station's reactions to the receiver's reports. pause and longSilence replace the base
// class's handling, while the other methods also call it.
class StationReceiver final : public ScreenReceiver {
public:
    void character(std::string_view text) override {
        ScreenReceiver::character(text);
        if (tx.responderOn == 1) responderTest(text);
    }
    void pause() override { responderReset(); }
    void longSilence() override {
        if (tx.beaconType > 0) beaconTest();
    }
    void synchronised() override {
        ScreenReceiver::synchronised();
        stopSendingAtRedraw();
        transmitUnitFollows();
    }
    void unitTracked() override {
        // The transmit unit is brought up to date first, so the base class runs with the new
        // value; synchronised does it the other way round.
        transmitUnitFollows();
        ScreenReceiver::unitTracked();
    }
};

StationReceiver stationReceiver;

}  // namespace

void routeStationEvents() {
    reportReceiverTo(&stationReceiver);
    whenTextLogFull(autoSaveText);
}

}  // namespace didah
