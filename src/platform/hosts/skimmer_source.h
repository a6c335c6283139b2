// What the skimmer hears, as the platform sees it: blocks of frames with the keying of every
// signal followed (SkimmerBlock in machine.h). The audio input that makes them is a host of the
// audio library (audio_skimmer_input.h); the launcher binds it here.
#pragma once

#include <memory>

#include "platform/machine.h"

namespace platform {

class SkimmerSource {
public:
    virtual ~SkimmerSource() = default;
    // The next frames; false at the end (see skimmerRead).
    virtual bool read(SkimmerBlock& block) = 0;
    // From any thread: the audio ends at the next read (the station program has ended).
    virtual void stop() = 0;
};

void setSkimmerSource(std::unique_ptr<SkimmerSource> source);
SkimmerSource* skimmerSource();

}  // namespace platform
