// The skimmer's audio input (--skimmer with --audio-in): a file or a capture device, through the
// filter bank over 200-3000 Hz, with a detector for every keyed signal found in it. The program
// sees each signal as a keyed line sampled once a frame (SkimmerBlock in machine.h).
//
// A file is read as fast as it is asked for and ends, after two seconds of silence that let the
// decoders finish their last characters; a device gives what it has captured, in real time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp/channel_detector.h"
#include "dsp/filter_bank.h"
#include "dsp/resampler.h"
#include "dsp/signal_finder.h"
#include "platform/hosts/audio_source.h"
#include "platform/hosts/skimmer_source.h"
#include "platform/machine.h"

namespace platform {

struct SkimmerInputSettings {
    double lowHz = 200, highHz = 3000;
    // From a file: the time of day (UTC, seconds since midnight) of its first sample.
    double startUtcSeconds = 0;
    int maxChannels = 100;
    // Of a recording, from 1; 0: the left one.
    int channel = 0;
    // A file heard at its own pace, as a device is (the skimmer beside the station program).
    bool realTime = false;
};

class SkimmerInput final : public SkimmerSource {
public:
    SkimmerInput(std::unique_ptr<AudioSource> source, const SkimmerInputSettings& settings);

    // The next frames: about a second of a file, or what a device has captured. False at the end.
    bool read(SkimmerBlock& block) override;
    void stop() override { stopped_ = true; }

    static constexpr double historySeconds = 6;
    // A signal with no mark for this long is no longer followed.
    static constexpr double silentSeconds = 20;
    static constexpr double tailSeconds = 2;

private:
    struct Channel {
        int id;
        dsp::ChannelDetector detector;
        uint64_t foundAt;
        bool down = false, turned = false;  // the key, and whether it turned in this frame
    };
    void frame(const dsp::Bins& bins, SkimmerBlock& block);
    void look(SkimmerBlock& block);
    SkimmedChannel& entry(SkimmerBlock& block, const Channel& channel);
    void closeAll(SkimmerBlock& block);
    bool fill(std::vector<float>& audio);

    std::unique_ptr<AudioSource> source_;
    SkimmerInputSettings settings_;
    dsp::Resampler resampler_;
    dsp::FilterBank bank_;
    dsp::FilterBank searchBank_{dsp::SignalFinder::searchSize};  // finer, for the finder alone
    dsp::SignalFinder finder_;
    std::vector<Channel> channels_;
    int nextId_ = 1;
    // The frames of the last seconds, a ring: a signal found is decided from its start.
    std::vector<dsp::Bins> history_;
    size_t historyAt_ = 0, historyFilled_ = 0;
    uint64_t frames_ = 0;
    bool ended_ = false, tailDone_ = false;
    double utcAtStart_ = 0;
    bool started_ = false;
    std::atomic<bool> stopped_{false};
    std::chrono::steady_clock::time_point startedAt_;
    uint64_t samplesRead_ = 0;
};

// Opens what `source` names (a file when it exists, has a '/' or an audio file's ending, else a
// capture device) for the skimmer. Returns nullptr with the reason in `why` when it cannot;
// `remark`, when given, tells of a recording's silent left channel beside one that is not.
std::unique_ptr<SkimmerInput> openSkimmerInput(const std::string& source, const SkimmerInputSettings& settings,
                                               std::string* why, std::string* remark = nullptr);

}  // namespace platform
