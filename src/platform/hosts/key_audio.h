// The keyed tone on a sound card (--key-audio), for rigs keyed by VOX or through a USB audio
// codec: the key's state as a tone with raised-cosine edges of 5 ms, on a PulseAudio sink.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class KeyAudio {
public:
    virtual ~KeyAudio() = default;
    // From `wallNs` (CLOCK_MONOTONIC) on, the key is down or up.
    virtual void setKey(bool down, int64_t wallNs) = 0;
};

struct KeyAudioSettings {
    std::string sink = "default";  // a PulseAudio sink's name (pactl list short sinks)
    double toneHz = 800;
    double level = 0.5;  // peak, full scale 1
};

// Opens the sink; nullptr with the reason in `why` when it cannot be had.
std::unique_ptr<KeyAudio> openKeyAudio(const KeyAudioSettings& settings, std::string* why);

namespace detail {
// A fresh machine takes its keyed tone (none: silent).
void resetKeyAudio(std::unique_ptr<KeyAudio> out);
}  // namespace detail

}  // namespace platform
