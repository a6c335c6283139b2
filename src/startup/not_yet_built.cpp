// Functions whose subsystems are not written yet. Each one leaves this file when its real
// definition is added; the file goes away when it is empty.
#include "platform/machine.h"
#include "recording/recording.h"
#include "transmitter/transmitter.h"

namespace didah {

void transmitStep() {}
void toggleRxTx() {}
void toneBurst() {}
void onF6() {}
void onF7() {}
void onF8() {}
void responderTest(std::string_view) {}
void responderReset() {}
void beaconTest() {}
// Until the exit dialogue exists, Esc leaves the program.
void exitDialog() { throw platform::ProgramExit{}; }
void readElementFile() { throw platform::ProgramExit{}; }
void screenDump() {}

}  // namespace didah
