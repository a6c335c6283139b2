/*
 * Gives libpulse a main loop that moves only when its owner calls iterate(). The constructor fills
 * a pa_mainloop_api table with functions through which the library adds, changes and frees
 * descriptor, timer and deferred events, each kept in a list of its own. One iterate() runs the
 * enabled deferred work, polls the descriptors, then fires the timers that are due. Freeing an
 * event only marks it dead; sweep(), called between those stages, tells the library and releases
 * the memory, so callbacks may free events while a list is being run.
 */
#include "platform/hosts/audio_pulse_loop.h"

#include <poll.h>
#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace platform {

namespace {

// libpulse marks a time on the monotonic clock with this bit of tv_usec; others are of the
// wall clock.
constexpr suseconds_t monotonicMark = suseconds_t(1) << 30;

// The mark must be masked off or it would count as time: 5 s with tv_usec of 2^30 + 250,000 gives
// 5,250,000. Real microseconds stay below 1,000,000, so they never reach that bit.
int64_t usecOf(const timeval& tv) {
    return int64_t(tv.tv_sec) * 1'000'000 + (tv.tv_usec & ~monotonicMark);
}
int64_t clockUsec(bool monotonic) {
    timespec ts{};
    clock_gettime(monotonic ? CLOCK_MONOTONIC : CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

}  // namespace

// The address of this object is the handle libpulse holds. The list owns it through a unique_ptr,
// so it stays put when the vector grows.
struct PulsePollLoop::Io {
    PulsePollLoop* loop;
    int fd;
    pa_io_event_flags_t events;
    pa_io_event_cb_t callback;
    void* data;
    pa_io_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};
struct PulsePollLoop::Timer {
    PulsePollLoop* loop;
    bool armed, monotonic;
    int64_t atUsec;
    timeval tv;
    pa_time_event_cb_t callback;
    void* data;
    pa_time_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};
struct PulsePollLoop::Defer {
    PulsePollLoop* loop;
    bool enabled;
    pa_defer_event_cb_t callback;
    void* data;
    pa_defer_event_destroy_cb_t destroy = nullptr;
    bool dead = false;
};

namespace {

using Io = PulsePollLoop::Io;
using Timer = PulsePollLoop::Timer;
using Defer = PulsePollLoop::Defer;

// libpulse's event types are opaque to it; ours stand behind them.
Io* io(pa_io_event* e) { return reinterpret_cast<Io*>(e); }
Timer* timer(pa_time_event* e) { return reinterpret_cast<Timer*>(e); }
Defer* defer(pa_defer_event* e) { return reinterpret_cast<Defer*>(e); }

// A null time disarms the timer but keeps the event, which a later restart can arm again.
void setTime(Timer* t, const timeval* tv) {
    t->armed = tv != nullptr;
    if (!tv) return;
    t->tv = *tv;
    t->monotonic = (tv->tv_usec & monotonicMark) != 0;
    t->atUsec = usecOf(*tv);
}

}  // namespace

PulsePollLoop::PulsePollLoop() {
    // The table holds plain function pointers, so the lambdas capture nothing and find their loop
    // through this.
    api_.userdata = this;
    api_.io_new = [](pa_mainloop_api* a, int fd, pa_io_event_flags_t events, pa_io_event_cb_t cb,
                     void* data) -> pa_io_event* {
        auto* self = static_cast<PulsePollLoop*>(a->userdata);
        self->ios_.push_back(std::make_unique<Io>(Io{self, fd, events, cb, data}));
        return reinterpret_cast<pa_io_event*>(self->ios_.back().get());
    };
    api_.io_enable = [](pa_io_event* e, pa_io_event_flags_t events) { io(e)->events = events; };
    api_.io_free = [](pa_io_event* e) {
        // Both flags are needed: the first picks the event, the second makes the next sweep look
        // at all.
        io(e)->dead = io(e)->loop->dead_ = true;
    };
    api_.io_set_destroy = [](pa_io_event* e, pa_io_event_destroy_cb_t cb) { io(e)->destroy = cb; };
    api_.time_new = [](pa_mainloop_api* a, const timeval* tv, pa_time_event_cb_t cb, void* data) -> pa_time_event* {
        auto* self = static_cast<PulsePollLoop*>(a->userdata);
        self->timers_.push_back(std::make_unique<Timer>(Timer{self, false, false, 0, {}, cb, data}));
        setTime(self->timers_.back().get(), tv);
        return reinterpret_cast<pa_time_event*>(self->timers_.back().get());
    };
    api_.time_restart = [](pa_time_event* e, const timeval* tv) { setTime(timer(e), tv); };
    api_.time_free = [](pa_time_event* e) {
        timer(e)->dead = timer(e)->loop->dead_ = true;
    };
    api_.time_set_destroy = [](pa_time_event* e, pa_time_event_destroy_cb_t cb) { timer(e)->destroy = cb; };
    api_.defer_new = [](pa_mainloop_api* a, pa_defer_event_cb_t cb, void* data) -> pa_defer_event* {
        auto* self = static_cast<PulsePollLoop*>(a->userdata);
        self->defers_.push_back(std::make_unique<Defer>(Defer{self, true, cb, data}));
        return reinterpret_cast<pa_defer_event*>(self->defers_.back().get());
    };
    api_.defer_enable = [](pa_defer_event* e, int b) { defer(e)->enabled = b != 0; };
    api_.defer_free = [](pa_defer_event* e) {
        defer(e)->dead = defer(e)->loop->dead_ = true;
    };
    api_.defer_set_destroy = [](pa_defer_event* e, pa_defer_event_destroy_cb_t cb) { defer(e)->destroy = cb; };
    // There is no endless run to leave, as iterate() returns after one round.
    api_.quit = [](pa_mainloop_api*, int) {};
}

PulsePollLoop::~PulsePollLoop() {
    for (auto& e : ios_)
        if (e->destroy) e->destroy(&api_, reinterpret_cast<pa_io_event*>(e.get()), e->data);
    for (auto& e : timers_)
        if (e->destroy) e->destroy(&api_, reinterpret_cast<pa_time_event*>(e.get()), e->data);
    for (auto& e : defers_)
        if (e->destroy) e->destroy(&api_, reinterpret_cast<pa_defer_event*>(e.get()), e->data);
}

void PulsePollLoop::sweep() {
    if (!dead_) return;
    // Lowered before the destroy callbacks, so that an event freed from one of them raises it
    // again.
    dead_ = false;
    const auto gone = [this](auto& list, auto cast) {
        for (auto& e : list)
            if (e->dead && e->destroy) e->destroy(&api_, cast(e.get()), e->data);
        std::erase_if(list, [](const auto& e) { return e->dead; });
    };
    gone(ios_, [](Io* e) { return reinterpret_cast<pa_io_event*>(e); });
    gone(timers_, [](Timer* e) { return reinterpret_cast<pa_time_event*>(e); });
    gone(defers_, [](Defer* e) { return reinterpret_cast<pa_defer_event*>(e); });
}

int PulsePollLoop::iterate(int waitMs) {
    // Deferred work first; while some is left, the poll does not wait. The lists may grow while
    // they are run (indices, not iterators), and what is freed meanwhile stays until the sweep.
    int ran = 0;
    for (size_t i = 0; i < defers_.size(); ++i) {
        Defer* d = defers_[i].get();
        if (d->dead || !d->enabled) continue;
        d->callback(&api_, reinterpret_cast<pa_defer_event*>(d), d->data);
        ++ran;
    }
    sweep();
    // Looked at again after the run, since a callback may have enabled an event the loop had
    // already passed.
    for (const auto& d : defers_)
        if (d->enabled) waitMs = 0;
    if (ran) waitMs = 0;
    for (const auto& t : timers_) {
        if (!t->armed || waitMs == 0) continue;
        // Rounded up, so poll does not return just before the timer is due: 2,500 us left gives 3
        // ms, not 2. An overdue timer gives 0.
        const int64_t left = std::max<int64_t>(0, (t->atUsec - clockUsec(t->monotonic) + 999) / 1000);
        // A negative wait has no end, so the first armed timer replaces it; after that the
        // shortest wait wins.
        waitMs = waitMs < 0 ? int(std::min<int64_t>(left, 1 << 30)) : int(std::min<int64_t>(left, waitMs));
    }
    std::vector<pollfd>& fds = fds_;
    std::vector<Io*>& polled = polled_;
    fds.clear();
    polled.clear();
    for (const auto& e : ios_) {
        if (e->dead) continue;
        short want = 0;
        if (e->events & PA_IO_EVENT_INPUT) want |= POLLIN;
        if (e->events & PA_IO_EVENT_OUTPUT) want |= POLLOUT;
        fds.push_back(pollfd{e->fd, want, 0});
        polled.push_back(e.get());
    }
    // A signal that interrupts the wait is no failure: the round goes on to the timers.
    if (poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR) return -1;
    for (size_t i = 0; i < fds.size(); ++i) {
        Io* e = polled[i];
        // A callback earlier in this round may have freed this event; its pointer still holds
        // because the sweep comes after the loop.
        if (e->dead || fds[i].revents == 0) continue;
        int got = 0;
        if (fds[i].revents & POLLIN) got |= PA_IO_EVENT_INPUT;
        if (fds[i].revents & POLLOUT) got |= PA_IO_EVENT_OUTPUT;
        if (fds[i].revents & POLLHUP) got |= PA_IO_EVENT_HANGUP;
        if (fds[i].revents & (POLLERR | POLLNVAL)) got |= PA_IO_EVENT_ERROR;
        e->callback(&api_, reinterpret_cast<pa_io_event*>(e), e->fd, pa_io_event_flags_t(got), e->data);
        ++ran;
    }
    sweep();
    for (size_t i = 0; i < timers_.size(); ++i) {
        Timer* t = timers_[i].get();
        if (t->dead || !t->armed || t->atUsec > clockUsec(t->monotonic)) continue;
        // Disarmed before the call, so a callback that restarts its own timer leaves it armed.
        t->armed = false;
        // A copy, because a restart inside the callback overwrites the timer's own time.
        const timeval tv = t->tv;
        t->callback(&api_, reinterpret_cast<pa_time_event*>(t), &tv, t->data);
        ++ran;
    }
    sweep();
    return ran;
}

}  // namespace platform
