// Timer channel 2 (data 0x42, control 0x43) and the speaker gate (0x61). The speaker sounds at
// 1193182 / divisor Hz while gate bits 0 (timer gate) and 1 (speaker data) are both set. Every
// counting mode is heard as the square wave of mode 3; a divisor of 0 counts 65536, as the
// timer does. A new divisor takes effect once all its bytes are written.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hosts/speaker_host.h"

namespace platform {

class PortLog;

class PcSpeaker {
public:
    static constexpr double clockHz = 1193182.0;
    static constexpr uint16_t timerDataPort = 0x42, timerControlPort = 0x43, gatePort = 0x61;
    static constexpr uint8_t gateStart = 0x30;
    static constexpr uint8_t gateBits = 0x03;

    explicit PcSpeaker(std::vector<std::unique_ptr<SpeakerHost>> hosts = {},
                       PortLog* log = nullptr);

    // 0x61 reads back the last value written; the timer ports cannot be read here (0xFF).
    uint8_t read(uint16_t port) const;
    void write(uint16_t port, uint8_t value, int64_t nowNs);
    void advance(int64_t nowNs);
    // True when writing `value` to `port` would change what it sounds.
    bool changesSound(uint16_t port, uint8_t value) const;
    // True when a host sounds a change as soon as it is told (see SpeakerHost::soundsAtOnce).
    bool soundsAtOnce() const;
    // Gate bits off, then the hosts finish their output (the WAV file is completed).
    void safeOutputs(int64_t nowNs);

    double frequencyHz() const { return soundingHz_; }
    uint32_t divisor() const { return divisor_ == 0 ? 65536u : divisor_; }

    static long wholeHz(double hz);

private:
    void update(int64_t nowNs);

    std::vector<std::unique_ptr<SpeakerHost>> hosts_;
    PortLog* log_;
    uint8_t gate_ = gateStart;
    uint16_t divisor_ = 0;
    uint8_t access_ = 3;        // 1 low byte only, 2 high byte only, 3 low then high
    bool highByteNext_ = false;
    uint8_t lowByte_ = 0;
    double soundingHz_ = 0;
    long loggedHz_ = 0;
    bool closed_ = false;
};

}  // namespace platform
