#pragma once

namespace didah {

// The whole program: start-up, mode page, then the loop of the chosen mode. Leaves only by
// platform::ProgramExit (or platform::RunEnd at the end of a script, platform::RunAbandoned when
// the run ends without the exit dialogue).
void runProgram();

void showTitle();
void pressAnyKey();
// F1 handler.
void showHelp();
void readConfiguration();
void applyDefaults();
void calibrate();
void selectMode();

}  // namespace didah
