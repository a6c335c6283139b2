/*
 * Queues event occurrences and runs their handlers, oldest first, when serviceEvents is called. An
 * occurrence whose own handler is still running waits, while other events may be served inside
 * that handler. All of it works on one shared state. eventsPending is a stored answer derived from
 * the queue, the running flags and the no-service depth, so a change to any of these must be
 * followed by updatePending. Timer ticks and close requests go through the same queue.
 */
#include "platform/events.h"

#include <array>
#include <deque>
#include <vector>

#include "platform/requests.h"
#include "platform/runtime.h"
#include "platform/time_base.h"

namespace platform {

namespace detail {

bool eventsPending = false;

namespace {

struct Occurrence {
    Event event;
    uint8_t modifiers;
};

constexpr size_t eventCount = static_cast<size_t>(Event::Count);
constexpr int64_t timerPeriodNs = 1'000'000'000;

struct EventState {
    std::array<std::function<void()>, eventCount> handlers{};
    std::array<bool, eventCount> enabled{};
    std::array<bool, eventCount> running{};
    std::deque<Occurrence> pending;
    std::vector<uint8_t> runningModifiers;  // one entry per handler on the stack
    int noServiceDepth = 0;
    int64_t timerDue = never;
    int closeRequests = 0;  // made since the last poll
    bool closeAsked = false;  // a close request has opened the dialogue, which has not returned
};

EventState events;

size_t index(Event e) { return static_cast<size_t>(e); }

// Pending and not held back by its own running handler.
const Occurrence* serviceable() {
    // Whether the event is enabled is not asked here: what has been queued is served.
    for (const Occurrence& o : events.pending)
        if (!events.running[index(o.event)]) return &o;
    return nullptr;
}

void updatePending() { eventsPending = events.noServiceDepth == 0 && serviceable() != nullptr; }

}  // namespace

// Drops bindings and enabling along with the queue. No handler or NoEventService may be live at
// this point, since their destructors would count down and pop from the fresh state.
void resetEvents() {
    events = EventState{};
    eventsPending = false;
}

void queueEvent(Event event, uint8_t modifiers) {
    events.pending.push_back({event, modifiers});
    updatePending();
}

int activeEventModifiers() {
    if (!events.runningModifiers.empty()) return events.runningModifiers.back();
    if (!events.pending.empty()) return events.pending.front().modifiers;
    return -1;
}

int64_t timerDueNs() { return events.timerDue; }

// The due time advances by whole periods from itself, not from now, so late polls cause no drift.
// Due at 1 s and polled at 3.5 s, it queues three occurrences and is next due at 4 s.
void raiseDueTimer(int64_t nowNs) {
    while (events.timerDue != never && nowNs >= events.timerDue) {
        queueEvent(Event::Timer, 0);
        events.timerDue += timerPeriodNs;
    }
}

void serviceCloseRequests() {
    for (; events.closeRequests > 0; --events.closeRequests) {
        const size_t esc = index(Event::Esc);
        // closeAsked covers a dialogue still waiting in the queue, the running flag one opened by
        // the Esc key. Two requests within one poll therefore abandon the run at the second.
        if (events.closeAsked || events.running[esc]) {
            events.closeRequests = 0;
            throw RunAbandoned{"asked to end again while the exit dialogue was open"};
        }
        if (!events.enabled[esc] || events.noServiceDepth > 0) {
            // The throw skips the loop's decrement, so the count is cleared by hand.
            events.closeRequests = 0;
            throw RunAbandoned{events.enabled[esc] ? "asked to end during a line input, where the exit dialogue cannot open"
                                                   : "asked to end before the exit dialogue could open"};
        }
        // The dialogue opens as for Esc, whatever keys are held.
        events.closeAsked = true;
        queueEvent(Event::Esc, 0);
    }
}

// A depth rather than a flag, so that these objects can nest. Occurrences still queue up meanwhile
// and become serviceable when the last one is destroyed.
NoEventService::NoEventService() {
    ++events.noServiceDepth;
    updatePending();
}

NoEventService::~NoEventService() {
    --events.noServiceDepth;
    updatePending();
}

}  // namespace detail

using detail::events;

void bindEvent(Event event, std::function<void()> handler) {
    events.handlers[detail::index(event)] = std::move(handler);
}

void enableEvent(Event event, bool enabled) {
    bool was = events.enabled[detail::index(event)];
    events.enabled[detail::index(event)] = enabled;
    // Only a real change touches the timer: enabling it twice does not push back the tick already
    // due.
    if (event == Event::Timer && enabled != was) {
        events.timerDue = enabled ? detail::timeBase.now + detail::timerPeriodNs : detail::never;
        detail::recomputeNextPoll();
    }
    if (event == Event::Request && enabled && !was) detail::requestEventEnabled();
}

bool eventEnabled(Event event) { return events.enabled[detail::index(event)]; }

void requestClose() { ++events.closeRequests; }

void serviceEvents() {
    if (events.noServiceDepth > 0) return;
    for (;;) {
        // The search starts over after each handler, since a handler may have queued or served
        // occurrences itself.
        auto it = events.pending.begin();
        while (it != events.pending.end() && events.running[detail::index(it->event)]) ++it;
        if (it == events.pending.end()) break;
        // Copied before erase, which destroys the element.
        detail::Occurrence occ = *it;
        events.pending.erase(it);
        size_t i = detail::index(occ.event);
        events.running[i] = true;
        events.runningModifiers.push_back(occ.modifiers);
        detail::updatePending();
        // The destructor also runs when the handler throws, so the event does not stay marked as
        // running. Nested handlers finish in reverse order, which makes pop_back remove the
        // matching entry.
        struct Done {
            size_t i;
            ~Done() {
                events.running[i] = false;
                if (i == detail::index(Event::Esc)) events.closeAsked = false;
                events.runningModifiers.pop_back();
                detail::updatePending();
            }
        } done{i};
        // An event without a handler is simply taken off the queue.
        if (events.handlers[i]) events.handlers[i]();
    }
    detail::updatePending();
}

}  // namespace platform
