// The program's run, whatever front end feeds it, and how it ends: the outputs made safe, the
// logs rescued when the exit dialogue was never reached (in the user's state folder when the
// station's cannot take them), the snapshot and screenshot written.
#pragma once

#include <string>

#include "launcher/run_settings.h"
#include "recording/recording.h"

namespace launcher {

struct Outcome {
    bool failed = false;
    std::string error;
    std::string abandoned;  // why the run ended without the exit dialogue
    std::string saved;      // what standard error says of the save then
    bool allSaved = true;
};

// The program, from its first step to the return to DOS (or the end of the script). The outputs
// go safe at once; a run that ended without the dialogue then saves what its logs hold, still on
// the program's thread and before any front end is taken down. The rest is endRun.
Outcome runTheProgram();

// After the front end is gone: the error and the rescue said, the snapshot and screenshot the
// command line asked for written. Returns the exit status.
int endRun(const RunSettings& settings, const Outcome& outcome);

}  // namespace launcher
