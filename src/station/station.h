// The station: the whole program from its start-up, and what follows from what the receiver and
// the transmitter report.
#pragma once

namespace didah {

// The whole program: start-up, mode page, then the loop of the chosen mode. Leaves only by
// platform::ProgramExit (or platform::RunEnd at the end of a script, platform::RunAbandoned when
// the run ends without the exit dialogue).
void runProgram();

// The receiver's characters, pauses and long silences go to the responder and the beacon, its
// synchronisations and tracked units to the transmitter, a full text log to the automatic save.
void routeStationEvents();

}  // namespace didah
