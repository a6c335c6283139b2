// Machine time: the clock of the modelled PC. Ticks and empty passes cost fixed amounts of it;
// in real time the platform sleeps so that it never runs ahead of the wall clock.
#pragma once

#include <cstdint>
#include <limits>

namespace platform::detail {

inline constexpr int64_t never = std::numeric_limits<int64_t>::max();

struct TimeBase {
    bool virtualTime = true;
    int64_t now = 0;           // machine time, ns
    int64_t nextPoll = never;  // machine time of the next slow poll
    int64_t wallBase = 0;      // CLOCK_MONOTONIC ns that machine time 0 corresponds to
    int startTimeSeconds = 12 * 3600;
};

extern TimeBase timeBase;

// The slow path of every step boundary: front end, timer, devices, real-time pacing.
void poll();
void recomputeNextPoll();
// Waits, with no tick running, until input can have arrived or `deadlineNs` is reached.
// Throws RunEnd when nothing can ever arrive.
void waitForInput(int64_t deadlineNs);
int64_t wallNowNs();
// Real time: sleeps until the wall clock has reached machine time (at most a poll interval).
void catchUpWithWallClock();

}  // namespace platform::detail
