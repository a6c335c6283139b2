// The envelope's noise floor, and the top it has reached lately. It looks at the envelope once a
// millisecond. Before the key is known the floor is a low percentile of all the envelope over the
// last five seconds: even dense Morse leaves the envelope at the noise for more than a tenth of
// the time, whatever the signal does. Once a signal stands well above it, the floor is the median
// of the envelope in the settled gaps, where the noise is alone.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "dsp/level_histogram.h"

namespace dsp {

class NoiseFloor {
public:
    // `sampleRate`: the envelope's; `longestSeconds`: the longest filter it may come through,
    // `length` the filter's length now (in samples), `dotSeconds` the dot it is matched to.
    NoiseFloor(double sampleRate, double longestSeconds, size_t length, double dotSeconds);

    // Takes the envelope at a sample. `inSettledGap`: the key has been up long enough that the
    // envelope of a filter length ago is noise alone; `signalKnown`: a signal level well above
    // the noise is established. True when this sample was one of the millisecond's looks.
    bool execute(double envelope, bool inSettledGap, bool signalKnown) {
        if (++sinceMs_ < msStep_) return false;
        sinceMs_ = 0;
        look(envelope, inSettledGap, signalKnown);
        return true;
    }

    // The noise envelope's mean, once `known`: a third of a second of looks after a (re)start.
    bool known() const { return known_; }
    double noise() const { return noise_; }
    // The highest envelope of the last ten dots or so (at least 1.5 s), and of the 100 ms now.
    double latelyTop() const { return std::max(recentTop_, blockTop_); }

    // The filter's length changed: the noise envelope of a mean over n samples falls as
    // 1 / sqrt(n), the tone's stays.
    void setFilterLength(size_t length);
    // The dot the filter is matched to, in seconds: how far back the top reaches.
    void setDot(double seconds) { dotSeconds_ = seconds; }
    // Another station: the levels and the floor are learnt afresh.
    void restart();
    // A carrier held the key down: the gaps seen so far say nothing of the noise now.
    void forgetGaps() { quiet_.reset(); }
    // As created.
    void reset();

private:
    void look(double envelope, bool inSettledGap, bool signalKnown);

    size_t msStep_;
    size_t length_, firstLength_;
    double dotSeconds_, firstDotSeconds_;
    LevelHistogram floor_;  // all of the envelope
    LevelHistogram quiet_;  // the envelope in the gaps, away from the marks
    std::vector<float> recent_;  // the envelope of the last 300 ms, a ring
    size_t recentAt_ = 0;
    std::vector<double> blocks_ = std::vector<double>(30, 0.0);  // the envelope's top per 100 ms
    size_t blockAt_ = 0, blockMs_ = 0;
    double blockTop_ = 0, recentTop_ = 0;
    size_t sinceMs_ = 0, looks_ = 0;
    double noise_ = 0;
    bool known_ = false;
};

}  // namespace dsp
