// From the settings the command line gave to a finished run: the listings, the script and the
// signal read, the front end chosen, the hosts bound, the machine set up, the run in its front end.
#pragma once

#include "launcher/run_settings.h"

namespace launcher {

// Returns the process's exit status.
int launch(RunSettings settings);

}  // namespace launcher
