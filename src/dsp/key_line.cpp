#include "dsp/key_line.h"

#include <algorithm>

namespace dsp {

void KeyLine::push(int64_t at, bool down) {
    if (lastPushed_ != INT64_MIN) at = std::max(at, lastPushed_ + 1);
    lastPushed_ = at;
    edges_.push_back({at, down});
}

bool KeyLine::execute(int64_t now, int64_t longGap) {
    int64_t before = played_;  // where this call found the line, moved on by its skips
    for (;;) {
        const int64_t to = now - delay_ - behind_;
        // Behind, in a silence longer than a long gap: the rest of it is skipped, up to the next
        // edge and no further (a skip past it would play a whole mark at once: lost). The skip
        // is made where the silence reached the long gap, before any later edge is played,
        // however late this call comes: the blocks the line is played in change nothing.
        if (behind_ > 0 && !down_) {
            const int64_t next = edges_.empty() ? INT64_MAX : edges_.front().at;
            const int64_t reached = std::max(changedAt_ + longGap + 1, before);
            if (reached <= std::min(to, next)) {
                const int64_t skip = edges_.empty() ? behind_ : std::min(behind_, next - reached);
                if (skip > 0) {
                    behind_ -= skip;
                    changedAt_ += skip;
                    before += skip;
                    continue;
                }
            }
        }
        if (!edges_.empty() && edges_.front().at <= to) {
            down_ = edges_.front().down;
            changedAt_ = edges_.front().at;
            edges_.pop_front();
            continue;
        }
        played_ = std::max(played_, to);
        return down_;
    }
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
