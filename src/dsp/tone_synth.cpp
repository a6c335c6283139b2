#include "dsp/tone_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

ToneOscillator::ToneOscillator(int sampleRate, double edgeSeconds)
    : sampleRate_(sampleRate), edgeStep_(1.0 / (edgeSeconds * sampleRate)) {}

double ToneOscillator::next() {
    if (targetHz_ > 0) {
        // A new tone starts from silence at its own frequency; a change while sounding
        // (the sidetone and the burst) keeps the phase, so it does not click either.
        soundingHz_ = targetHz_;
        level_ = std::min(1.0, level_ + edgeStep_);
    } else {
        level_ = std::max(0.0, level_ - edgeStep_);
    }
    if (level_ <= 0) {
        phase_ = 0;
        return 0;
    }
    const double envelope = 0.5 - 0.5 * std::cos(std::numbers::pi * level_);
    const double sample = envelope * std::sin(2 * std::numbers::pi * phase_);
    phase_ += soundingHz_ / sampleRate_;
    phase_ -= std::floor(phase_);
    return sample;
}

ToneSynth::ToneSynth(int sampleRate, int64_t latencyNs, double edgeSeconds)
    : oscillator_(sampleRate, edgeSeconds), latencyNs_(latencyNs) {}

void ToneSynth::setTone(double hz, int64_t atNs) {
    // A long backlog means nobody is rendering (the device stopped): keep only the latest.
    if (changes_.size() > 4096) changes_.clear();
    changes_.push_back({hz, atNs});
}

namespace {
double volumeSetting = 1.0;
}

void setSpeakerVolume(double volume) { volumeSetting = volume; }
double speakerVolume() { return volumeSetting; }

void ToneSynth::render(float* out, int frames, int64_t startNs) {
    const double nsPerSample = 1e9 / oscillator_.sampleRate();
    for (int i = 0; i < frames; ++i) {
        const int64_t sampleNs = startNs - latencyNs_ + static_cast<int64_t>(i * nsPerSample);
        while (!changes_.empty() && changes_.front().atNs <= sampleNs) {
            oscillator_.setTone(changes_.front().hz);
            changes_.pop_front();
        }
        out[i] = static_cast<float>(amplitude * oscillator_.next());
    }
}

}  // namespace dsp
