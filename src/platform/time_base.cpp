#include "platform/time_base.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/events.h"
#include "platform/frontend_link.h"
#include "platform/requests.h"
#include "platform/runtime.h"
#include "platform/safe_exit.h"
#include "platform/tick_trace.h"

namespace platform {

namespace detail {

TimeBase timeBase;
FrontEnd* frontEnd = nullptr;

namespace {
// How far, in real time, machine time may run ahead of the wall clock between two deadlines:
// the longest a key typed waits for the program to see it.
constexpr int64_t maxLeadNs = 20'000'000;
// A poll due this soon after the moment of a live read is made at the read: a tick's length.
constexpr int64_t readsShareAPollNs = 5'000'000;

// The real-time priority the pacing thread asks for: above every ordinary process, below the
// kernel's threaded interrupt handlers (50), so the serial port's own interrupts still come first.
constexpr int pacingPriority = 10;

// The thread that paces the ticks takes a real-time priority when the user may have one
// (RLIMIT_RTPRIO, or the privilege to ignore it), so its wake-ups come on time on a busy machine;
// otherwise it stays as it is, quietly. Children never inherit it.
void usePacingPriority() {
    thread_local bool tried = false;
    if (tried) return;
    tried = true;
    int priority = pacingPriority;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= 1 &&
        limit.rlim_cur < static_cast<rlim_t>(priority))
        priority = static_cast<int>(limit.rlim_cur);
    sched_param param{};
    param.sched_priority = priority;
    if (sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0)
        traceScheduling("SCHED_FIFO " + std::to_string(priority));
    else
        traceScheduling(std::string("SCHED_OTHER (real-time priority refused: ") +
                        (errno == EPERM ? "not permitted" : "error") + ")");
}

void sleepUntilWall(int64_t wallNs) {
    ++timeBase.waits;
    timespec ts{static_cast<time_t>(wallNs / 1'000'000'000), static_cast<long>(wallNs % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}
}  // namespace

int64_t wallNowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void resetTime(bool virtualTime, int startTimeSeconds) {
    timeBase = TimeBase{};
    timeBase.virtualTime = virtualTime;
    timeBase.startTimeSeconds = startTimeSeconds;
    timeBase.wallBase = wallNowNs();
    if (!virtualTime) prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    recomputeNextPoll();
}

void recomputeNextPoll() {
    TimeBase& t = timeBase;
    int64_t next = timerDueNs();
    if (frontEnd) next = std::min(next, frontEnd->nextDueNs());
    if (!t.virtualTime) next = std::min(next, t.now + maxLeadNs);
    t.nextPoll = next;
}

void poll() {
    TimeBase& t = timeBase;
    // A termination signal has already released the lines; nobody can be asked any more.
    if (const int sig = safe_exit::pendingTermination(); sig != 0) [[unlikely]]
        throw RunAbandoned{std::string("ended by SIG") + sigabbrev_np(sig)};
    devicesAdvance(t.now);
    requestsAdvance();
    // The recording ends the run as the end of the station's reception would: what the logs
    // hold is saved.
    if (devicesInputEnded(t.now)) throw RunAbandoned{"the recording ended"};
    raiseDueTimer(t.now);
    if (frontEnd) {
        frontEnd->deliverDue(t.now);
        if (std::string lost = frontEnd->lostReason(); !lost.empty()) [[unlikely]]
            throw RunAbandoned{std::move(lost)};
        serviceCloseRequests();
        if (frontEnd->finished()) throw RunEnd{};
    }
    if (!t.virtualTime) {
        usePacingPriority();
        // Machine time runs freely between polls; at a poll it waits for the wall clock, on the
        // absolute deadline.
        int64_t target = t.wallBase + t.now;
        if (target > wallNowNs()) sleepUntilWall(target);
    }
    t.lastPoll = t.now;
    recomputeNextPoll();
}

void waitForInput(int64_t deadlineNs) {
    TimeBase& t = timeBase;
    int64_t next = std::min(deadlineNs, timerDueNs());
    if (frontEnd) next = std::min(next, frontEnd->nextDueNs());
    if (t.virtualTime) {
        // Nothing runs meanwhile, so machine time jumps to whatever comes first.
        if (next == never) throw RunEnd{};
        t.now = std::max(t.now, next);
    } else {
        if (next == never && !frontEnd) throw RunEnd{};
        int64_t wallNow = wallNowNs();
        int64_t waitNs = next == never ? 50'000'000 : std::max<int64_t>(0, t.wallBase + next - wallNow);
        waitNs = std::min<int64_t>(waitNs, 50'000'000);
        if (frontEnd) {
            frontEnd->waitForInput(waitNs);
        } else {
            sleepUntilWall(wallNow + waitNs);
        }
        // While the program waits for the operator, machine time follows the wall clock.
        t.now = std::max(t.now, wallNowNs() - t.wallBase);
    }
    poll();
}

void catchUpWithWallClock() {
    if (timeBase.virtualTime) return;
    const int64_t target = timeBase.wallBase + timeBase.now;
    if (target > wallNowNs()) sleepUntilWall(target);
}

void catchUpToRead() {
    TimeBase& t = timeBase;
    if (t.virtualTime) return;
    // A poll due before the next tick's read is made on this wake-up rather than one of its own.
    if (t.nextPoll - t.now <= readsShareAPollNs) poll();
    else catchUpWithWallClock();
}

void sampleFrontEnd() {
    TimeBase& t = timeBase;
    if (t.virtualTime || !frontEnd || t.now <= t.lastPoll) return;
    poll();
}

}  // namespace detail

using detail::timeBase;

void tickCost() {
    if (detail::tickTraceOn) [[unlikely]]
        detail::traceTick(timeBase.now);
    timeBase.now += tickCostUs * 1000;
    if (timeBase.now >= timeBase.nextPoll) [[unlikely]]
        detail::poll();
    if (detail::eventsPending) [[unlikely]]
        serviceEvents();
}

void tickCostRest(int32_t emptyPassesSpent) {
    if (detail::tickTraceOn) [[unlikely]]
        detail::traceTick(timeBase.now);
    const int64_t spent = static_cast<int64_t>(std::max(emptyPassesSpent, 0)) * emptyPassCostNs;
    timeBase.now += std::max<int64_t>(tickCostUs * 1000 - spent, 0);
    if (timeBase.now >= timeBase.nextPoll) [[unlikely]]
        detail::poll();
    if (detail::eventsPending) [[unlikely]]
        serviceEvents();
}

void emptyPass() {
    timeBase.now += emptyPassCostNs;
    if (timeBase.now >= timeBase.nextPoll) [[unlikely]]
        detail::poll();
    if (detail::eventsPending) [[unlikely]]
        serviceEvents();
}

void emptyPasses(int32_t count) {
    // Equivalent to `count` single passes: between polls nothing can happen, so the passes up
    // to the next poll are taken in one step.
    while (count > 0) {
        if (detail::eventsPending) {
            emptyPass();
            --count;
            continue;
        }
        detail::TimeBase& t = timeBase;
        int64_t gap = t.nextPoll - t.now;
        int64_t untilPoll = gap <= 0 ? 1 : gap / emptyPassCostNs + (gap % emptyPassCostNs != 0);
        if (untilPoll > count) {
            t.now += static_cast<int64_t>(count) * emptyPassCostNs;
            return;
        }
        t.now += untilPoll * emptyPassCostNs;
        count -= static_cast<int32_t>(untilPoll);
        detail::poll();
        if (detail::eventsPending) serviceEvents();
    }
}

int64_t machineTimeNs() { return timeBase.now; }

int64_t machineTimeAtWallNs(int64_t wallNs) {
    if (timeBase.virtualTime) return detail::never;
    return wallNs - timeBase.wallBase;
}

bool runEnding() { return safe_exit::pendingTermination() != 0; }

bool idleUntil(int64_t deadlineNs, bool service) {
    for (;;) {
        if (service && detail::eventsPending) {
            serviceEvents();
            return false;
        }
        if (detail::keyWaiting() || detail::eventsPending) return false;
        if (timeBase.now >= deadlineNs) return true;
        detail::waitForInput(deadlineNs);
    }
}

std::string timeOfDay() {
    long seconds;
    if (timeBase.virtualTime) {
        seconds = (timeBase.startTimeSeconds + timeBase.now / 1'000'000'000) % 86400;
    } else {
        time_t now = time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        seconds = local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
    }
    char text[40];
    snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace platform
