// What the skimmer's view shows (the signals heard and the latest spots), kept for the front ends
// as the station line's record is: the program sets it, a front end draws it from its own thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SkimmerView {
    std::vector<std::string> signals;  // one a line: pitch, speed, SNR, the last text
    std::vector<std::string> spots;    // the latest, oldest first
    uint64_t version = 0;              // bumped on every change
};

SkimmerView skimmerView();

}  // namespace platform
