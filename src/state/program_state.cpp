/*
 * Holds the program's shared records, puts them back to their start values, and hands a full text
 * log to the registered action.
 */
#include "state/program_state.h"

#include "state/receiver_state.h"
#include "state/recording_state.h"
#include "state/simulation_state.h"
#include "state/speed_tracker.h"
#include "state/text_log_full.h"
#include "state/transmitter_state.h"

namespace didah {

StationConfig cfg;
PortSet ports;
RunState run;
Logs logs;
ReceiverState rx;
SpeedTracker tracker;
bool trackSpeed = false;
TransmitterState tx;
KeyingOptions keyingOptions;
SimulationState sim;
RecordingState rec;

namespace {
TextLogFullAction logFullAction = nullptr;
}  // namespace

void whenTextLogFull(TextLogFullAction action) { logFullAction = action; }

void textLogFull(int16_t code) {
    // Read before the action, which may empty the log and clear the flag; otherwise the character
    // that arrives as a save works again would be dropped.
    const bool retrying = logs.textLogOverflowing;
    if (logFullAction) logFullAction();
    if (retrying || logs.textLogOverflowing) logs.appendText(code);
}

void resetProgramState() {
    cfg = StationConfig{};
    ports = PortSet{};
    run = RunState{};
    logs = Logs{};
    rx = ReceiverState{};
    tracker = SpeedTracker{};
    tx = TransmitterState{};
    // The new tx has lost these two settings; keyingOptions isn't reset, so they're copied back
    // from it.
    tx.sidetoneDivisor = keyingOptions.sidetoneDivisor;
    tx.pttLeadMs = keyingOptions.pttLeadMs;
    sim = SimulationState{};
    rec = RecordingState{};
}

}  // namespace didah
