// The speaker's tone as samples: a sine oscillator whose level rises and falls along a raised
// cosine of a few milliseconds, so that keying never clicks. The sound card and the WAV file
// both play through it.
#pragma once

#include <cstdint>
#include <deque>

namespace dsp {

// The level of the speaker's tone on the sound card and in the WAV file, 0..1 of its own full
// level (--sidetone-volume); 1 unless the operator turns it down.
void setSpeakerVolume(double volume);
double speakerVolume();

// The oscillator alone, one sample at a time: the caller decides at which sample a change acts.
class ToneOscillator {
public:
    static constexpr double defaultEdgeSeconds = 0.005;

    explicit ToneOscillator(int sampleRate, double edgeSeconds = defaultEdgeSeconds);

    // From the next sample on the tone is hz (0: silent).
    void setTone(double hz) { targetHz_ = hz > 0 ? hz : 0; }
    // The next sample, in -1..1.
    double next();

    double level() const { return level_; }
    // Nothing more to hear until a tone is asked for: silent and at the bottom of its edge.
    bool quiet() const { return targetHz_ == 0 && level_ <= 0; }
    int sampleRate() const { return sampleRate_; }

private:
    int sampleRate_;
    double edgeStep_;          // share of an edge passed in one sample
    double targetHz_ = 0;      // the tone asked for now
    double soundingHz_ = 0;    // the oscillator's frequency (kept while the level falls)
    double phase_ = 0;         // 0..1
    double level_ = 0;         // position on the edge: 0 silent, 1 full
};

// The oscillator fed with changes stamped with the wall time they were made at, each played a
// fixed latency later at its own sample, so a dot shorter than one audio buffer keeps its length
// instead of being lost or stretched.
class ToneSynth {
public:
    static constexpr double defaultEdgeSeconds = ToneOscillator::defaultEdgeSeconds;

    ToneSynth(int sampleRate, int64_t latencyNs, double edgeSeconds = defaultEdgeSeconds);

    // From wall time atNs on the tone is hz (0: silent). Calls come in time order.
    void setTone(double hz, int64_t atNs);
    // Fills `frames` mono samples in -1..1. `startNs` is the wall time at which the first of
    // them is due, before the latency is added.
    void render(float* out, int frames, int64_t startNs);

    double level() const { return oscillator_.level(); }
    static constexpr float amplitude = 0.5f;

private:
    struct Change {
        double hz;
        int64_t atNs;
    };
    ToneOscillator oscillator_;
    int64_t latencyNs_;
    std::deque<Change> changes_;
};

}  // namespace dsp
