#pragma once

namespace didah {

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
