// Where the key really moved. The matched filter turns each edge of the keying into a ramp one
// filter length long, centred half a length after the edge; where the envelope crosses the middle
// between the noise and the mark's own level is that centre, whatever the level. A threshold
// that has to sit low (a fade) or high (noise) crosses the ramp elsewhere, so the decision says
// that an edge happened and this stage, looking back over the envelope, says when.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp {

class EdgeFinder {
public:
    // Remembers `span` samples of the envelope.
    explicit EdgeFinder(size_t span) : ring_(span, 0.0f) {}

    void execute(double envelope) {
        ring_[at_] = float(envelope);
        at_ = (at_ + 1) % ring_.size();
        if (filled_ < ring_.size()) ++filled_;
    }
    // How many samples back from the newest the envelope last crossed `level` going up (`rising`)
    // or down, looking no further than `within` samples: the crossing lies between that sample
    // and the one after it. -1 when it did not cross there.
    long crossingBack(double level, bool rising, size_t within) const;
    // The highest envelope of the last `count` samples.
    double topOf(size_t count) const;
    void reset();

private:
    float back(size_t k) const { return ring_[(at_ + ring_.size() - 1 - k) % ring_.size()]; }
    std::vector<float> ring_;
    size_t at_ = 0, filled_ = 0;
};

}  // namespace dsp
