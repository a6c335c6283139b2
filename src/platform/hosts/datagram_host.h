// Where requests of other programs come from and their answers go: a UDP socket (the cwdaemon
// listener), or a fake in the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class DatagramHost {
public:
    struct Datagram {
        std::string bytes;
        int sender = 0;  // whom an answer goes to
    };
    virtual ~DatagramHost() = default;
    // The next datagram waiting, without blocking; nullopt when none waits.
    virtual std::optional<Datagram> receive() = 0;
    // Waits up to `timeoutNs` of wall time until a datagram waits (it is not taken). True when one does.
    virtual bool waitReadable(int64_t timeoutNs) = 0;
    // An answer to whoever sent a datagram; one that cannot be sent is dropped, as UDP does.
    virtual void send(int sender, std::string_view bytes) = 0;
    // "127.0.0.1:6789", for the station line.
    virtual std::string address() const = 0;
};

}  // namespace platform
