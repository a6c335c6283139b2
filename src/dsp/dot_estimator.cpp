#include "dsp/dot_estimator.h"

#include <algorithm>
#include <cmath>

namespace dsp {

namespace {
// Marks: three or four characters, so a sender who changes speed is followed within a few.
constexpr size_t remembered = 12;
}  // namespace

DotEstimator::DotEstimator(double startSeconds, double shortestSeconds, double longestSeconds)
    : start_(startSeconds), shortest_(shortestSeconds), longest_(longestSeconds), dot_(startSeconds) {}

void DotEstimator::reset() {
    dot_ = start_;
    marks_.clear();
}

void DotEstimator::restartAt(double seconds) {
    dot_ = std::clamp(seconds, shortest_, longest_);
    marks_.clear();
}

bool DotEstimator::execute(double seconds) {
    marks_.push_back(seconds);
    if (marks_.size() > remembered) marks_.erase(marks_.begin());
    if (marks_.size() < 4) return false;
    // Dots and dashes: the split of the sorted lengths that best separates two groups (in
    // logarithms, so the ratio counts and not the speed).
    std::vector<double> v(marks_);
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    std::vector<double> logs(n);
    for (size_t i = 0; i < n; ++i) logs[i] = std::log(v[i]);
    double total = 0;
    for (double l : logs) total += l;
    size_t best = 0;
    double bestScore = 0, prefix = 0;
    for (size_t k = 1; k < n; ++k) {
        prefix += logs[k - 1];
        const double m1 = prefix / double(k), m2 = (total - prefix) / double(n - k);
        const double score = double(k) * double(n - k) * (m2 - m1) * (m2 - m1);
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    double dot = dot_;
    double shortMean = 0, longMean = 0;
    for (size_t i = 0; i < n; ++i) (i < best ? shortMean : longMean) += v[i];
    // Marks all of one length leave no split (best is 0): they are one group, the long one.
    if (best > 0) shortMean /= double(best);
    longMean /= double(n - best);
    if (best > 0 && longMean / shortMean >= 1.4 && longMean / shortMean <= 5.0) {
        // The dashes say more than the dots: in noise a dash is now and then broken into
        // pieces that pass for dots, and a filter too long for the dots makes them all about
        // its own length, while a dash stays three dots long through either.
        dot = 0.75 * longMean / 3 + 0.25 * shortMean;
    } else {
        // One group: dots if they are no longer than the dots we know; dashes alone say little.
        const double mean = (shortMean * double(best) + longMean * double(n - best)) / double(n);
        if (mean < 1.6 * dot_) dot = mean;
    }
    // Down quickly, up slowly: a filter too long for the dots merges them and the gaps between
    // them, and the longer marks that makes would lengthen it further; one too short only costs
    // a little noise, and the marks it hears are true.
    const double share = dot < dot_ ? 0.5 : 0.2;
    dot_ = std::clamp((1 - share) * dot_ + share * dot, shortest_, longest_);
    return true;
}

}  // namespace dsp
