/*
 * Defines the shared station, port, run and log records and gives every subsystem's record its
 * start values in one call.
 */
#include "startup/program_state.h"

#include "input/simulation_state.h"
#include "receiver/receiver_state.h"
#include "receiver/speed_tracking.h"
#include "recording/recording_state.h"
#include "transmitter/keying_options.h"
#include "transmitter/transmitter_state.h"

namespace didah {

StationConfig cfg;
PortSet ports;
RunState run;
Logs logs;

void resetProgramState() {
    cfg = StationConfig{};
    ports = PortSet{};
    run = RunState{};
    logs = Logs{};
    rx = ReceiverState{};
    tracker = SpeedTracker{};
    tx = TransmitterState{};
    // Comes after tx is replaced: whatever it sets there would otherwise be wiped.
    applyKeyingOptions();
    sim = SimulationState{};
    rec = RecordingState{};
}

}  // namespace didah
