// A transceiver reached over CAT (--rig): push-to-talk, the CW itself sent by the rig's keyer,
// and its frequency. Implemented through hamlib; a fake in the tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What a rig is used for: PTT while transmitting (--ptt=rig), the text sent by its own keyer
// (--key=rig).
struct RigUse {
    bool ptt = false;
    bool key = false;
};

class RigHost {
public:
    virtual ~RigHost() = default;
    // Each returns an empty string or why the rig refused.
    virtual std::string setPtt(bool on) = 0;
    virtual std::string sendMorse(std::string_view text) = 0;
    virtual std::string stopMorse() = 0;
    virtual std::string setKeySpeed(int wpm) = 0;
    virtual std::optional<double> frequencyHz() = 0;
    // "Hamlib Dummy" or "Icom IC-7300 on /dev/ttyUSB0".
    virtual std::string describe() const = 0;
};

}  // namespace platform
