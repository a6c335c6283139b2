// Transmitter functions not written yet; each leaves this file when its real definition lands.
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

}  // namespace didah
