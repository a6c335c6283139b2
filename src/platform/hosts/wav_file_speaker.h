// The speaker recorded into a WAV file (--audio-out): 16-bit mono PCM at 48000 Hz, played through
// the same click-free oscillator as the sound card. Sample n lies at machine time n / 48000 s and a
// change acts from the sample at its machine time, so the file is the machine-time signal. Samples
// are generated for the machine time that has passed at each change, so a long tone costs no memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hosts/speaker_host.h"
#include "platform/hosts/stream_file.h"
#include "dsp/tone_synth.h"

namespace platform {

class WavFileSpeaker final : public SpeakerHost {
public:
    // The sound card's rate: the recording is what the window plays, and a millisecond is 48 samples.
    static constexpr int sampleRate = 48000;
    static constexpr int16_t amplitude = 16384;  // half of full scale: loud, never clipped
    static constexpr double edgeSeconds = dsp::ToneOscillator::defaultEdgeSeconds;

    // Throws std::runtime_error when the file cannot be created.
    explicit WavFileSpeaker(const std::string& path);
    ~WavFileSpeaker() override;

    void setTone(double hz, int64_t nowNs) override;
    void advance(int64_t nowNs) override;
    // A tone still sounding at the end fades out along its edge after nowNs, so the file never
    // stops on a step.
    void close(int64_t nowNs) override;

    uint64_t samplesWritten() const { return samples_; }

private:
    void renderUntil(int64_t nowNs);
    void renderSamples(uint64_t target);
    void writeHeader();
    void reportFailure();

    StreamFile file_;
    dsp::ToneOscillator oscillator_;
    uint64_t samples_ = 0;
    uint64_t sampleLimit_;
    int64_t lastNs_ = 0;
    int64_t nextCatchUpNs_ = 0;
    bool reported_ = false;
    bool closed_ = false;
};

}  // namespace platform
