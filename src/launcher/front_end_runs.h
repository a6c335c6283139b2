// One run of the program in each front end, on a machine already set up. `script` (may be null
// for the window and the terminal) plays its keys beside the operator's. Each returns the exit
// status.
#pragma once

#include <string>

#include "frontends/headless/script.h"
#include "launcher/run_settings.h"

namespace launcher {

int runInWindow(const RunSettings& settings, headless::ScriptFrontEnd* script);
int runInTerminal(const RunSettings& settings, headless::ScriptFrontEnd* script);
int runHeadless(const RunSettings& settings, headless::ScriptFrontEnd& script);
// --demo: what the run says is shown only when it fails; its final screen is printed as text, and
// its folder goes.
int runDemo(const RunSettings& settings, headless::ScriptFrontEnd& script, const std::string& folder);

}  // namespace launcher
