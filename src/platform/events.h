// The event model: queued occurrences, enabling, servicing at step boundaries.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace platform::detail {

extern bool eventsPending;  // an occurrence could be serviced at the next step boundary
// A key waits in the type-ahead buffer.
bool keyWaiting();

void resetEvents();
void queueEvent(Event event, uint8_t modifiers);
// Modifiers of the key whose handler runs now, or of the oldest occurrence waiting; -1 if none.
int activeEventModifiers();
// Machine time of the next one-second timer occurrence (never when disabled).
int64_t timerDueNs();
void raiseDueTimer(int64_t nowNs);

// Carries out the close requests made since the last poll (see requestClose). Throws
// RunAbandoned when one cannot open the exit dialogue.
void serviceCloseRequests();

// Line input services no events.
struct NoEventService {
    NoEventService();
    ~NoEventService();
    NoEventService(const NoEventService&) = delete;
    NoEventService& operator=(const NoEventService&) = delete;
};

}  // namespace platform::detail
