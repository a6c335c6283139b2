// A speaker host made outside the platform (the sound card lives with the window, which may use
// SDL), handed in by main before the machine is set up.
#pragma once

#include <memory>

#include "platform/hosts/speaker_host.h"

namespace platform {

// The host the tone goes to from the next initMachine on; nullptr takes it back.
void setSpeakerHost(std::unique_ptr<SpeakerHost> host);
// Called when the speaker is wired up: hands the bound host over, once (nullptr when none).
std::unique_ptr<SpeakerHost> takeBoundSpeakerHost();

}  // namespace platform
