// The speaker on the sound card, through SDL's audio.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/hosts/speaker_host.h"

namespace window {

// The sound card's speaker host on the device of that name as SDL lists it (empty: the desktop's
// default), or nullptr with the reason in `why` when it cannot play there.
std::unique_ptr<platform::SpeakerHost> openSoundCard(const std::string& deviceName, std::string* why);

// The names of the sound devices that can play, as SDL lists them; empty with the reason in
// `why` when there is no sound at all.
std::vector<std::string> soundDeviceNames(std::string* why);

}  // namespace window
