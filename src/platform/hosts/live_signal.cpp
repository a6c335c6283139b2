#include "platform/hosts/live_signal.h"

namespace platform {

namespace {
// Held here, not with the audio input, so that the machine's devices take it without linking
// the audio libraries.
std::unique_ptr<LiveSignal>& bound() {
    static std::unique_ptr<LiveSignal> input;
    return input;
}
}  // namespace

void setAudioInputHost(std::unique_ptr<LiveSignal> input) { bound() = std::move(input); }

std::unique_ptr<LiveSignal> takeAudioInputHost() { return std::move(bound()); }

}  // namespace platform
