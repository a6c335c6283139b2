#include "dsp/key_line.h"

#include <algorithm>

namespace dsp {

void KeyLine::push(int64_t at, bool down) {
    if (lastPushed_ != INT64_MIN) at = std::max(at, lastPushed_ + 1);
    lastPushed_ = at;
    edges_.push_back({at, down});
}

bool KeyLine::execute(int64_t now, int64_t longGap) {
    for (;;) {
        const int64_t to = now - delay_ - behind_;
        while (!edges_.empty() && edges_.front().at <= to) {
            down_ = edges_.front().down;
            changedAt_ = edges_.front().at;
            edges_.pop_front();
        }
        played_ = std::max(played_, to);
        if (behind_ == 0 || down_) break;
        // Behind, in a silence longer than a long gap: the rest of it is skipped, up to the next
        // edge and no further (a skip past it would play a whole mark at once: lost).
        const int64_t silentTo = edges_.empty() ? to : std::min(to, edges_.front().at);
        int64_t skip = std::min(behind_, silentTo - changedAt_ - longGap);
        if (!edges_.empty()) skip = std::min(skip, edges_.front().at - to);
        if (skip <= 0) break;
        behind_ -= skip;
        changedAt_ += skip;
    }
    return down_;
}

void KeyLine::fallBackTo(int64_t from, int64_t now) {
    // Where the line is due now, whatever blocks it was played in.
    const int64_t to = now - delay_ - behind_;
    if (from >= to) return;
    behind_ += to - from;
    played_ = from;
    changedAt_ = std::min(changedAt_, from);
    lastPushed_ = std::min(lastPushed_, from);
}

void KeyLine::reset() {
    edges_.clear();
    behind_ = 0;
    played_ = lastPushed_ = INT64_MIN;
    changedAt_ = 0;
    down_ = false;
}

}  // namespace dsp
