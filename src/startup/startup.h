#pragma once

namespace didah {

// The pieces of the start-up sequence: the title, the help pages, DIDAH.CFG, the calibration
// and the mode page.
void showTitle();
void pressAnyKey();
// F1 handler.
void showHelp();
void readConfiguration();
void applyDefaults();
void calibrate();
void selectMode();

}  // namespace didah
