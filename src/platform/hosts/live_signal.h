// A received signal that is heard as it comes (the audio input), played on the input line of
// the chosen mode in place of a recorded one.
#pragma once

#include <cstdint>

namespace platform {

class LiveSignal {
public:
    virtual ~LiveSignal() = default;
    // The tick loop has begun: what is heard from now on reaches the line.
    virtual void start(int64_t nowNs) = 0;
    // A mark at this machine time.
    virtual bool markAt(int64_t nowNs) = 0;
    // Nothing more will ever be heard and the run may end (a file played through).
    virtual bool ended(int64_t nowNs) = 0;
};

}  // namespace platform
