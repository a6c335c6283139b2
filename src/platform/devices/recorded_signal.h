// A recorded signal (--signal) played on the input line of the chosen mode from startSignal on:
// durations in units of 5 ms of machine time, marks positive, spaces negative, silence after
// the last one. During a mark modes 1 and 2 see delta DSR at every read, mode 3 Alt held,
// mode 4 BUSY set, mode 6 DSR clear and mode 7 DSR set; during a space the opposite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/devices/uart8250.h"
#include "platform/hosts/live_signal.h"

namespace platform {

// Alt held by the signal of input mode 3 at this machine time (the keyboard ORs it into the
// BIOS shift byte).
bool signalAltHeld();

class RecordedSignal {
public:
    static constexpr int64_t unitNs = 5'000'000;

    explicit RecordedSignal(const std::vector<int16_t>& durations = {});
    // A signal heard live (the audio input) plays instead, on the lines of modes 1, 2, 4, 6, 7.
    explicit RecordedSignal(std::unique_ptr<LiveSignal> live);

    // Plays from nowNs on, on the line of `inputMode`; a second start plays it again from there.
    void start(char inputMode, int64_t nowNs);
    bool playing() const { return mode_ != 0; }

    // A mark at nowNs: false before the start, during spaces and after the end.
    bool markAt(int64_t nowNs);

    // The effect on each line at nowNs; nothing while the signal is not on that line.
    DsrOverride dsr(int64_t nowNs);
    std::optional<bool> busy(int64_t nowNs);
    bool altHeld(int64_t nowNs);
    // A live signal that has nothing more to give.
    bool ended(int64_t nowNs) { return live_ && mode_ != 0 && live_->ended(nowNs); }

private:
    std::vector<int64_t> ends_;  // end of each element, from the start
    std::vector<bool> marks_;
    size_t cursor_ = 0;          // the element playing at the last look
    int64_t startNs_ = 0;
    char mode_ = 0;              // 0: not playing
    std::unique_ptr<LiveSignal> live_;
};

}  // namespace platform
