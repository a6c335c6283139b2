// The PC's own speaker, through the kernel's pcspkr input device (EV_SND / SND_TONE).
#pragma once

#include <memory>
#include <string>

#include "platform/hosts/speaker_host.h"

namespace platform {

// The first /dev/input/by-path/*pcspkr* device that can be opened for writing, or "" with the
// reason in `why`.
std::string findPcSpeakerDevice(std::string* why);

class PcSpeakerHost final : public SpeakerHost {
public:
    // Throws std::runtime_error naming the device and the reason when it cannot be opened.
    explicit PcSpeakerHost(const std::string& device);
    ~PcSpeakerHost() override;
    PcSpeakerHost(const PcSpeakerHost&) = delete;
    PcSpeakerHost& operator=(const PcSpeakerHost&) = delete;

    void setTone(double hz, int64_t nowNs) override;
    void close(int64_t nowNs) override;
    bool soundsAtOnce() const override { return true; }

private:
    void tone(int hz);
    int fd_ = -1;
};

// The PC speaker's host, or nullptr with the reason in `why`.
std::unique_ptr<SpeakerHost> openPcSpeaker(std::string* why);

}  // namespace platform
