#include "platform/devices/recorded_signal.h"

#include <algorithm>

namespace platform {

RecordedSignal::RecordedSignal(const std::vector<int16_t>& durations) {
    int64_t end = 0;
    for (int16_t d : durations) {
        if (d == 0) continue;  // an empty element lasts no time
        end += (d > 0 ? int64_t{d} : -int64_t{d}) * unitNs;
        ends_.push_back(end);
        marks_.push_back(d > 0);
    }
}

RecordedSignal::RecordedSignal(std::unique_ptr<LiveSignal> live) : live_(std::move(live)) {}

void RecordedSignal::start(char inputMode, int64_t nowNs) {
    if (live_) {
        // The audio input has no straight key to press: mode 3 keeps the keyboard's Alt.
        if (inputMode == '3' || mode_ != 0) return;
        switch (inputMode) {
            case '1': case '2': case '4': case '6': case '7':
                mode_ = inputMode;
                live_->start(nowNs);
                break;
            default:
                break;
        }
        return;
    }
    if (ends_.empty()) return;  // nothing recorded: the line keeps its own level
    switch (inputMode) {
        case '1': case '2': case '3': case '4': case '6': case '7':
            mode_ = inputMode;
            startNs_ = nowNs;
            cursor_ = 0;
            break;
        default:
            break;  // modes without an input line
    }
}

bool RecordedSignal::markAt(int64_t nowNs) {
    if (mode_ == 0) return false;
    if (live_) return live_->markAt(nowNs);
    int64_t t = nowNs - startNs_;
    if (t < 0) return false;
    // Time normally only moves forward, so the cursor walks; a step back searches.
    if (cursor_ > 0 && t < ends_[cursor_ - 1])
        cursor_ = static_cast<size_t>(std::upper_bound(ends_.begin(), ends_.end(), t) - ends_.begin());
    while (cursor_ < ends_.size() && t >= ends_[cursor_]) ++cursor_;
    return cursor_ < ends_.size() && marks_[cursor_];
}

DsrOverride RecordedSignal::dsr(int64_t nowNs) {
    DsrOverride o;
    switch (mode_) {
        case '1': case '2': o.tone = markAt(nowNs); break;
        case '6': o.level = !markAt(nowNs); break;
        case '7': o.level = markAt(nowNs); break;
        default: break;
    }
    return o;
}

std::optional<bool> RecordedSignal::busy(int64_t nowNs) {
    if (mode_ != '4') return std::nullopt;
    return markAt(nowNs);
}

bool RecordedSignal::altHeld(int64_t nowNs) { return mode_ == '3' && markAt(nowNs); }

}  // namespace platform
