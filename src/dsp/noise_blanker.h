// The noise blanker: static crashes silenced before the matched filter, which would otherwise
// spread each into a mark. The audio is cut into 2 ms blocks; a block whose power stands 9 dB
// above the median of the blocks on both sides of it (16 ms each way) is an impulse and is
// blanked, with the block after it (the crash's tail). A mark's start or end stands above one
// side only, so no keying is blanked. The audio comes out 18 ms late.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp {

class NoiseBlanker {
public:
    explicit NoiseBlanker(double sampleRate);

    // Takes a sample and returns the one `delay()` samples before it, blanked or not.
    float execute(float sample) {
        const float out = ring_[at_];
        ring_[at_] = sample;
        at_ = (at_ + 1) % ring_.size();
        power_ += double(sample) * sample;
        if (++inBlock_ == blockSamples_) endBlock();
        return out;
    }
    size_t delay() const { return ring_.size(); }
    // Blocks blanked so far.
    uint64_t blanked() const { return blanked_; }
    void reset();

private:
    void endBlock();

    size_t blockSamples_;
    std::vector<float> ring_;  // the samples on their way through, (side + 1) blocks
    size_t at_ = 0, inBlock_ = 0;
    double power_ = 0;
    std::vector<double> blocks_;  // the last 2 side + 1 blocks' powers, a ring
    size_t blockAt_ = 0, seen_ = 0;
    int blankNext_ = 0;
    uint64_t blanked_ = 0;
};

}  // namespace dsp
