// The speaker recorded into a WAV file (--audio-out): 16-bit mono PCM at 44100 Hz. Samples are
// generated for the machine time that has passed at each change, so a long tone costs no memory.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hosts/speaker_host.h"
#include "platform/hosts/stream_file.h"

namespace platform {

class WavFileSpeaker final : public SpeakerHost {
public:
    static constexpr int sampleRate = 44100;
    static constexpr int16_t amplitude = 8192;  // a quarter of full scale: loud, never clipped

    // Throws std::runtime_error when the file cannot be created.
    explicit WavFileSpeaker(const std::string& path);
    ~WavFileSpeaker() override;

    void setTone(double hz, int64_t nowNs) override;
    void advance(int64_t nowNs) override;
    void close(int64_t nowNs) override;

    uint64_t samplesWritten() const { return samples_; }

private:
    void renderUntil(int64_t nowNs);
    void writeHeader();
    void reportFailure();

    StreamFile file_;
    double hz_ = 0;
    double phase_ = 0;  // position in the current period, 0..1
    uint64_t samples_ = 0;
    uint64_t sampleLimit_;
    int64_t lastNs_ = 0;
    int64_t nextCatchUpNs_ = 0;
    bool reported_ = false;
    bool closed_ = false;
};

}  // namespace platform
