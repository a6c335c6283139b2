// The audio input (--audio-in): a source heard through the tone detector, on the machine's clock.
//
// From a file, sample n is heard at machine time start + n / rate: in virtual time the file sets
// the pace of nothing, it is simply read as far as machine time has come. From a device, the
// samples are heard as they arrive, about 80 ms behind, and the rate at which they are taken is
// trimmed to the sound card's clock so that no backlog builds up and none runs dry over hours.
// The backlog is more than a block of the card's and the 20 ms by which machine time may run
// ahead of the wall clock together, so the samples of a look's moment are there before it:
// the line needs no wake-up of its own at each tick.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dsp/tone_detector.h"
#include "platform/hosts/audio_source.h"
#include "platform/hosts/live_signal.h"

namespace platform {

struct AudioInputSettings {
    std::string source;      // file or device as given on the command line
    double toneHz = 0;       // 0: auto
    double bandwidthHz = 0;  // 0: matched to the speed
    int channel = 0;         // of a file, from 1; 0: the left one
    // A stream (a pipe, standard input) in real time is read in a thread, so a live one that
    // pauses never stops the tick loop (and a key it holds down).
    bool readStreamAhead = false;
};

class AudioInput final : public LiveSignal {
public:
    // A virtual-time run that has played its file through ends this long after the last sample,
    // so the last character and the word space after it are decoded.
    static constexpr int64_t endGraceNs = 2'000'000'000;
    static constexpr double deviceBacklogSeconds = 0.08;

    AudioInput(std::unique_ptr<AudioSource> source, const AudioInputSettings& settings);

    void start(int64_t nowNs) override;
    bool markAt(int64_t nowNs) override;
    bool ended(int64_t nowNs) override;

    const dsp::ToneDetector& detector() const { return detector_; }
    // How long a file plays (0 for a device).
    double fileSeconds() const { return fileSeconds_; }

private:
    void hear(size_t count);
    void playOut(int64_t nowNs, uint64_t due);
    void report(int64_t nowNs);
    void goIdle(const std::string& why);
    std::string sourceName() const;

    std::unique_ptr<AudioSource> source_;
    AudioInputSettings settings_;
    dsp::ToneDetector detector_;
    bool started_ = false, idle_ = false;
    int64_t startNs_ = 0, lastNs_ = 0, endNs_ = -1, nextReportNs_ = 0;
    uint64_t heard_ = 0;       // samples through the detector since the start
    bool fileEnded_ = false;
    uint64_t idled_ = 0;       // file: samples of time gone by since its end
    std::string readError_;
    double credit_ = 0;        // device: samples due and not yet taken
    double backlog_ = 0;       // device: smoothed samples waiting after each look
    double ratio_ = 1;         // device: its clock against the machine's
    uint64_t toneVersion_ = 0;
    double fileSeconds_ = 0;
};

// Opens what `settings.source` names: a file when it exists, has a '/' or an audio file's
// ending; otherwise a capture device. A file that cannot be used returns nullptr with the
// reason in `why` and `badFile` set; a device that cannot be opened returns nullptr with the
// reason and `badFile` clear. Reports the source, its rate and the tone setting as a notice.
std::unique_ptr<AudioInput> openAudioInput(const AudioInputSettings& settings, std::string* why,
                                           bool* badFile);
bool looksLikeAudioFile(const std::string& source);

}  // namespace platform
