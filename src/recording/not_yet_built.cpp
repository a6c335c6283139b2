// Recording functions not written yet; each leaves this file when its real definition lands.
#include "platform/machine.h"
#include "recording/recording.h"

namespace didah {

// Until the exit dialogue exists, Esc leaves the program.
void exitDialog() { throw platform::ProgramExit{}; }
void readElementFile() { throw platform::ProgramExit{}; }
void screenDump() {}

}  // namespace didah
