// Requests of other programs on the machine's side: datagrams from the bound host, queued for
// the program, which takes them when it services the Request event.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/hosts/datagram_host.h"

namespace platform::detail {

// A fresh machine takes its listener's socket (none: no requests).
void resetRequests(bool virtualTime, std::unique_ptr<DatagramHost> host);
// A poll in real time: the datagrams that have come are queued and the event raised.
void requestsAdvance();
// The program has enabled the Request event: what waits already is announced.
void requestEventEnabled();

}  // namespace platform::detail
