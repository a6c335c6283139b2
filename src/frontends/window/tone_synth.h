// The speaker's tone as samples: a sine oscillator whose level rises and falls along a raised
// cosine of a few milliseconds, so that keying never clicks. Changes are stamped with the wall
// time they were made at and played a fixed latency later, each at its own sample, so a dot
// shorter than one audio buffer keeps its length instead of being lost or stretched.
#pragma once

#include <cstdint>
#include <deque>

namespace window {

class ToneSynth {
public:
    static constexpr double defaultEdgeSeconds = 0.005;

    ToneSynth(int sampleRate, int64_t latencyNs, double edgeSeconds = defaultEdgeSeconds);

    // From wall time atNs on the tone is hz (0: silent). Calls come in time order.
    void setTone(double hz, int64_t atNs);
    // Fills `frames` mono samples in -1..1. `startNs` is the wall time at which the first of
    // them is due, before the latency is added.
    void render(float* out, int frames, int64_t startNs);

    double level() const { return level_; }
    static constexpr float amplitude = 0.5f;

private:
    struct Change {
        double hz;
        int64_t atNs;
    };
    int sampleRate_;
    int64_t latencyNs_;
    double edgeStep_;          // share of an edge passed in one sample
    std::deque<Change> changes_;
    double targetHz_ = 0;      // the tone asked for now
    double soundingHz_ = 0;    // the oscillator's frequency (kept while the level falls)
    double phase_ = 0;         // 0..1
    double level_ = 0;         // position on the edge: 0 silent, 1 full
};

}  // namespace window
