#include <unistd.h>

#include <iostream>

#include "launcher/demo.h"
#include "launcher/front_end_runs.h"
#include "launcher/run_ending.h"
#include "platform/runtime.h"
#include "platform/station_status.h"

namespace launcher {

int runHeadless(const RunSettings& settings, headless::ScriptFrontEnd& script) {
    // Nobody watches an unattended run but whoever holds its standard input: its closing ends it.
    // Unless it is the recording (--audio-in=-), whose end is the end of the audio, not of the run.
    if (settings.audioIn != "-") script.watchInput(STDIN_FILENO);
    platform::attachFrontEnd(&script);
    return endRun(settings, runTheProgram());
}

int runDemo(const RunSettings& settings, headless::ScriptFrontEnd& script, const std::string& folder) {
    platform::attachFrontEnd(&script);
    platform::holdNotices(true);
    const int status = endRun(settings, runTheProgram());
    const std::string screen = screenText(platform::textSnapshot());
    if (status == 0) platform::discardHeldNotices();
    else platform::holdNotices(false);
    removeDemoFolder(folder);
    std::cout << screen;
    return status;
}

}  // namespace launcher
