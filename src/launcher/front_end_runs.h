// One run of the program in each front end, on a machine already set up. `script` (may be null
// for the window and the terminal) plays its keys beside the operator's. Each returns the exit
// status.
#pragma once

#include "command_line.h"
#include "frontends/headless/script.h"

namespace launcher {

int runInWindow(const command_line::RunSettings& settings, headless::ScriptFrontEnd* script);
int runInTerminal(const command_line::RunSettings& settings, headless::ScriptFrontEnd* script);
int runHeadless(const command_line::RunSettings& settings, headless::ScriptFrontEnd& script);

}  // namespace launcher
