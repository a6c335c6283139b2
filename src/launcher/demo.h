// didah --demo: the built-in demonstration, played headless in virtual time in a folder of its own
// (title, the calibration, input mode 5, a minute of the simulated signal decoded), and the text
// of its final screen.
#pragma once

#include <string>

namespace launcher {

// A new empty folder for the run, made the current directory; empty with *why set when it
// cannot be made.
std::string enterDemoFolder(std::string* why);
// The folder and what the run wrote in it go.
void removeDemoFolder(const std::string& folder);
// The 25 text rows of a text snapshot, trailing blanks dropped, one a line.
std::string screenText(const std::string& snapshot);

}  // namespace launcher
