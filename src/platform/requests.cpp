#include "platform/requests.h"

#include <deque>
#include <memory>

#include "platform/events.h"
#include "platform/hosts/datagram_host.h"
#include "platform/runtime.h"

namespace platform {

namespace {

// A flood of datagrams costs no more memory than this many waiting; later ones are dropped.
constexpr size_t kMostWaiting = 256;

struct RequestState {
    std::unique_ptr<DatagramHost> host;
    std::deque<Request> waiting;
    bool virtualTime = true;
};

RequestState state;

void queue(DatagramHost::Datagram d) {
    if (state.waiting.size() >= kMostWaiting) return;
    state.waiting.push_back({std::move(d.bytes), d.sender});
}

void announce() {
    if (!state.waiting.empty() && eventEnabled(Event::Request)) detail::queueEvent(Event::Request, 0);
}

}  // namespace

namespace detail {

void resetRequests(bool virtualTime, std::unique_ptr<DatagramHost> host) {
    state = RequestState{};
    state.virtualTime = virtualTime;
    state.host = std::move(host);
}

void requestsAdvance() {
    // In virtual time a datagram counts only where the script awaits one, so a run is the same
    // however fast the machine is and whenever the datagrams really came.
    if (!state.host || state.virtualTime) return;
    bool any = false;
    while (auto d = state.host->receive()) {
        queue(std::move(*d));
        any = true;
    }
    if (any) announce();
}

void requestEventEnabled() { announce(); }

}  // namespace detail

bool requestsListening() { return state.host != nullptr; }

bool awaitRequest(int64_t timeoutNs) {
    if (!state.host || !state.host->waitReadable(timeoutNs)) return false;
    auto d = state.host->receive();
    if (!d) return false;
    queue(std::move(*d));
    announce();
    return true;
}

std::optional<Request> takeRequest() {
    if (state.waiting.empty()) return std::nullopt;
    Request r = std::move(state.waiting.front());
    state.waiting.pop_front();
    return r;
}

void answerRequest(int sender, std::string_view reply) {
    if (state.host) state.host->send(sender, reply);
}

}  // namespace platform
