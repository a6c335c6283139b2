#include "dsp/edge_finder.h"

#include <algorithm>

namespace dsp {

long EdgeFinder::crossingBack(double level, bool rising, size_t within) const {
    const size_t n = std::min(within, filled_ > 0 ? filled_ - 1 : 0);
    // Back from the newest sample while it is on the far side of the level.
    for (size_t k = 0; k < n; ++k) {
        const bool beyond = rising ? back(k + 1) <= level : back(k + 1) >= level;
        if (beyond) return long(k + 1);
    }
    return -1;
}

double EdgeFinder::topOf(size_t count) const {
    double top = 0;
    for (size_t k = 0; k < std::min(count, filled_); ++k) top = std::max(top, double(back(k)));
    return top;
}

void EdgeFinder::reset() {
    std::fill(ring_.begin(), ring_.end(), 0.0f);
    at_ = filled_ = 0;
}

}  // namespace dsp
