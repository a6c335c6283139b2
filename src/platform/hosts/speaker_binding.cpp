/*
 * Parks one speaker host in a function-local static; taking it moves it out, so a second taker
 * gets nullptr.
 */
#include "platform/hosts/speaker_binding.h"

namespace platform {

namespace {
std::unique_ptr<SpeakerHost>& bound() {
    static std::unique_ptr<SpeakerHost> host;
    return host;
}
}  // namespace

void setSpeakerHost(std::unique_ptr<SpeakerHost> host) { bound() = std::move(host); }

std::unique_ptr<SpeakerHost> takeBoundSpeakerHost() { return std::move(bound()); }

}  // namespace platform
