// The speaker on the sound card, through SDL's audio.
#pragma once

#include <memory>
#include <string>

#include "platform/hosts/speaker_host.h"

namespace window {

// The sound card's speaker host, or nullptr with the reason in `why` when there is no sound
// device to play on.
std::unique_ptr<platform::SpeakerHost> openSoundCard(std::string* why);

}  // namespace window
