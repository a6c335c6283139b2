// The cwdaemon listener's side in the program: requests of loggers carried out on the station,
// at the step boundary where their event is serviced.
#pragma once

#include "platform/machine.h"

namespace didah {

struct CwdaemonOptions {
    bool allowExit = false;  // the exit request (Esc 5) ends the run
};

// Binds the Request event to the listener (main calls it once the machine is set up).
void startCwdaemonListener(const CwdaemonOptions& options);
// One request, as its event handler carries it out.
void handleCwdaemonRequest(const platform::Request& request);

}  // namespace didah
