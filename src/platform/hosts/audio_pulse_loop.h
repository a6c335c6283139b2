// A PulseAudio main loop run by its one user, who looks in from time to time: nothing in it
// waits or wakes by itself. libpulse's own loop signals itself through a pipe each time it has
// work deferred (twice a packet the server sends); this one keeps that as a flag, so a look at a
// capture stream costs a poll and the socket reads, and no more.
#pragma once

#include <poll.h>
#include <pulse/mainloop-api.h>

#include <memory>
#include <vector>

namespace platform {

class PulsePollLoop {
public:
    PulsePollLoop();
    ~PulsePollLoop();
    PulsePollLoop(const PulsePollLoop&) = delete;
    PulsePollLoop& operator=(const PulsePollLoop&) = delete;

    pa_mainloop_api* api() { return &api_; }
    // Runs what is due: deferred work, the descriptors that are ready (waiting up to `waitMs`
    // for one, -1 without end) and the timers that have expired. The number of events run, or
    // -1 when poll() failed.
    int iterate(int waitMs);

    struct Io;
    struct Timer;
    struct Defer;

private:
    void sweep();

    pa_mainloop_api api_{};
    std::vector<std::unique_ptr<Io>> ios_;
    std::vector<std::unique_ptr<Timer>> timers_;
    std::vector<std::unique_ptr<Defer>> defers_;
    bool dead_ = false;  // some event was freed: swept after the round
    std::vector<pollfd> fds_;
    std::vector<Io*> polled_;
};

}  // namespace platform
