// The speed heard: the dot length estimated from the lengths of the last marks, which the
// matched filter follows. Dots and dashes are told apart by the split of the sorted lengths that
// best separates two groups, so the estimate needs no speed to start from.
#pragma once

#include <vector>

namespace dsp {

class DotEstimator {
public:
    // The dot assumed until marks say otherwise, and the range an estimate is kept within.
    DotEstimator(double startSeconds, double shortestSeconds, double longestSeconds);

    // Takes a mark's length, in seconds; true when the estimate was made afresh (from the
    // fourth mark on).
    bool execute(double markSeconds);
    // The dot estimated, in seconds.
    double dotSeconds() const { return dot_; }
    // As created.
    void reset();
    // The marks forgotten, the estimate this dot (within the range): the sender is known to have
    // changed speed.
    void restartAt(double seconds);

private:
    double start_, shortest_, longest_;
    double dot_;
    std::vector<double> marks_;  // the last marks' lengths, oldest first
};

}  // namespace dsp
