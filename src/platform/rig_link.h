// The rig on the machine's side: what the program does (transmitting, characters sent, text
// dropped, the transmit speed) carried to the rig over CAT by a thread of its own, so a slow rig
// never holds up a tick. The rig's frequency is on the station line.
#pragma once

#include <memory>
#include <string_view>

#include "platform/hosts/rig_host.h"

namespace platform::detail {

// A fresh machine takes its rig (none: no rig); the one before is let go.
void resetRig(std::unique_ptr<RigHost> rig, RigUse use);

void rigTransmitting(bool on);
void rigSent(std::string_view cp437);
void rigDropped();
void rigKeySpeed(int wpm);
// PTT off and the rig's keyer stopped, waited for (every way out of the program).
void rigSafe();

}  // namespace platform::detail
