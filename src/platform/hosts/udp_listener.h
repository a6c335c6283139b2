// The UDP socket other programs send their requests to (--cwdaemon).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/hosts/datagram_host.h"

namespace platform {

struct ListenAddress {
    std::string host = "127.0.0.1";  // a numeric IPv4 or IPv6 address
    int port = 6789;
};

// "[ADDR:]PORT" ("6789", "127.0.0.1:6789", "0.0.0.0:6789", "[::1]:6789"); empty gives the
// default. nullopt, with the reason in `why`, for anything else.
std::optional<ListenAddress> parseListenAddress(const std::string& text, std::string* why);

// Binds the socket; nullptr with the reason in `why` when it cannot be had (the port in use,
// an address this machine does not have).
std::unique_ptr<DatagramHost> openUdpListener(const ListenAddress& address, std::string* why);

}  // namespace platform
