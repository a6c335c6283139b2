#include <unistd.h>

#include "launcher/front_end_runs.h"
#include "launcher/run_ending.h"
#include "platform/runtime.h"

namespace launcher {

int runHeadless(const RunSettings& settings, headless::ScriptFrontEnd& script) {
    // Nobody watches an unattended run but whoever holds its standard input: its closing ends it.
    script.watchInput(STDIN_FILENO);
    platform::attachFrontEnd(&script);
    return endRun(settings, runTheProgram());
}

}  // namespace launcher
