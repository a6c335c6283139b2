// The rig on the machine's side: what the program does (transmitting, characters sent, text
// dropped, the transmit speed) carried to the rig over CAT by a thread of its own, so a slow rig
// never holds up a tick. The rig's frequency is on the station line.
#pragma once

#include <string_view>

namespace platform::detail {

void rigTransmitting(bool on);
void rigSent(std::string_view cp437);
void rigDropped();
void rigKeySpeed(int wpm);
// PTT off and the rig's keyer stopped, waited for (every way out of the program).
void rigSafe();

}  // namespace platform::detail
