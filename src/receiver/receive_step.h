// The program's own receiver: one receiver core on the global records, its trace on the screen
// and the pacing of its tick, with the screen and the logs behind its reports.
#pragma once

#include <cstdint>
#include <string_view>

#include "receiver/receiver_core.h"

namespace didah {

// The reports of the program's receiver: elements go to the element log, characters and blanks
// to the screen and the text log, a synchronisation restarts the receiver at the unit it found.
// The station adds its own decisions by deriving from it.
class ScreenReceiver : public ReceiverReports {
public:
    void element(int16_t signedTicks) override;
    void character(std::string_view text) override;
    void blank() override;
    void synchronised() override;
    // The status line's unit and filter fields, on their own.
    void unitTracked() override;
};

// The core working on the global receiver record and speed tracker.
ReceiverCore& receiverCore();
// Whom the program's receiver reports to; nullptr puts back the screen and the logs alone.
ScreenReceiver& receiverReports();
void reportReceiverTo(ScreenReceiver* reports);

// One receive tick: filter, trace column, element timing (or synchronisation), pacing.
void receiveStep();
// Derives filter length and thresholds from rxUnit, restarts the trace, draws ruler and status.
void recomputeReceiveThresholds();
// The mark and gap limits (steps 4 to 6) alone: what speed tracking moves.
void recomputeReceiveLimits();
// The end-of-character part alone (charEndLimit, charEndHalf, dashLimitHalf).
void recomputeCharEnd();
void drawTraceRuler();

}  // namespace didah
