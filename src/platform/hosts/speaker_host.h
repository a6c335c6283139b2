// Where the speaker's tone goes: the sound card, the PC speaker, a WAV file.
#pragma once

#include <cstdint>

namespace platform {

class SpeakerHost {
public:
    virtual ~SpeakerHost() = default;
    // From machine time nowNs on the speaker sounds at hz (0 = silent).
    virtual void setTone(double hz, int64_t nowNs) = 0;
    // Machine time has moved on without a change; a host may catch up its output.
    virtual void advance(int64_t nowNs) { (void)nowNs; }
    // The run is over at nowNs: finish the output. No call follows except the destructor.
    virtual void close(int64_t nowNs) = 0;
    // It sounds a change the moment it is told (a sound card, the PC speaker), not at the
    // machine time it is given (a WAV file): in real time, a change waits for its moment.
    virtual bool soundsAtOnce() const { return false; }
};

}  // namespace platform
