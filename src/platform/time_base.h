// Machine time: the clock of the modelled PC. Ticks and empty passes cost fixed amounts of it.
// In real time it runs freely between the moments when something has to happen on time, and
// there the platform sleeps until the wall clock has come: a line or the speaker changes, a live
// input line is read, the front end or the script has something due, and at least every 20 ms,
// so that keys are seen. A tick that reads no live line and changes nothing costs no wake-up.
#pragma once

#include <cstdint>
#include <limits>

namespace platform::detail {

inline constexpr int64_t never = std::numeric_limits<int64_t>::max();

struct TimeBase {
    bool virtualTime = true;
    int64_t now = 0;           // machine time, ns
    int64_t nextPoll = never;  // machine time of the next slow poll
    int64_t lastPoll = 0;      // machine time of the last one
    int64_t waits = 0;         // sleeps until the wall clock came: the real-time wake-ups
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
// Real time: sleeps until the wall clock has reached machine time (at most a poll interval):
// what happens next happens on time.
void catchUpWithWallClock();
// The same before a live input line is read; a poll due within the next tick is made then, so
// that the two share a wake-up. May throw what a poll throws.
void catchUpToRead();
// Real time with a front end: what it holds now (the Alt key of the straight key) reaches the
// machine before the next read; a poll, unless one has just been made.
void sampleFrontEnd();

}  // namespace platform::detail
