// --skimmer from the launcher: alone (a file, or no screen to show the station program on), or
// beside the station program on a thread of its own, with its own audio input and its records.
#pragma once

#include <memory>
#include <thread>

#include "launcher/run_settings.h"
#include "station/skimmer/skimmer_run.h"

namespace launcher {

// Without a screen asked for, a file is skimmed alone; so is a device with neither a window nor
// a terminal to show the station program on.
bool skimmerRunsAlone(const RunSettings& settings, bool screenThere);

// The whole run of the skimmer alone. Returns the exit status.
int runSkimmerAlone(RunSettings& settings);

// The skimmer beside the station program, from its start to the end of the program's run.
class SkimmerBeside {
public:
    // Opens its audio input and the spots' port; `status` is set to an exit status when the run
    // cannot go on (and nothing runs), left at -1 otherwise.
    SkimmerBeside(const RunSettings& settings, bool terminal, int* status);
    // Stops the skimmer (its audio ends at once) and waits for it.
    ~SkimmerBeside();
    SkimmerBeside(const SkimmerBeside&) = delete;
    SkimmerBeside& operator=(const SkimmerBeside&) = delete;

private:
    std::thread thread_;
};

}  // namespace launcher
