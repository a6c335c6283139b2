/*
 * Turns an address text into a bound UDP socket and exchanges datagrams over it.
 * parseListenAddress() checks the text, openUdpListener() binds the socket and hands it to a
 * UdpListener, which owns the descriptor from then on. receive() pairs each datagram with a small
 * index into a table of senders, and send() uses that index to address the answer. No lock guards
 * that table, so both must be called from one thread or be serialised by the caller.
 */
#include "platform/hosts/udp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// The largest request any logger sends is a line of text; cwdaemon itself reads 256 bytes.
constexpr size_t kLargestDatagram = 1024;
// Whom the answers go to: the senders seen, by the index handed out with their datagrams.
constexpr size_t kSendersKept = 64;

class UdpListener final : public DatagramHost {
public:
    UdpListener(int fd, std::string address) : fd_(fd), address_(std::move(address)) {}
    ~UdpListener() override { ::close(fd_); }

    // An empty datagram is still a request: n is 0 and the result holds an empty string. nullopt
    // means nothing is waiting, or an error other than those retried here. A datagram above 1024
    // bytes arrives cut to that size, as UDP discards the rest.
    std::optional<Datagram> receive() override {
        char buffer[kLargestDatagram];
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        for (;;) {
            // The socket itself is a blocking one, so MSG_DONTWAIT is what keeps this call from
            // waiting.
            const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n >= 0) return Datagram{std::string(buffer, static_cast<size_t>(n)), senderIndex(from, fromLength)};
            if (errno == EINTR) continue;
            // An ICMP error left by an earlier answer is not a request: the next one may wait.
            if (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH) continue;
            return std::nullopt;
        }
    }

    bool waitReadable(int64_t timeoutNs) override {
        pollfd p{fd_, POLLIN, 0};
        // Whole milliseconds, rounded towards zero: 2,500,000 ns waits 2 ms, and 900,000 ns only
        // polls. At -1,000,000 ns or below the value is negative, which poll() takes as no time
        // limit.
        const int ms = static_cast<int>(timeoutNs / 1'000'000);
        int r;
        do r = ::poll(&p, 1, ms);
        while (r < 0 && errno == EINTR);
        return r > 0 && (p.revents & POLLIN);
    }

    void send(int sender, std::string_view bytes) override {
        // An index that was never handed out is ignored, so nothing is sent.
        if (sender < 0 || static_cast<size_t>(sender) >= senders_.size()) return;
        const Sender& to = senders_[static_cast<size_t>(sender)];
        ::sendto(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to.address),
                 to.length);
    }

    std::string address() const override { return address_; }

private:
    struct Sender {
        sockaddr_storage address;
        socklen_t length;
    };

    // Address and port are compared together, so one machine sending from two ports takes two
    // places.
    int senderIndex(const sockaddr_storage& from, socklen_t length) {
        for (size_t i = 0; i < senders_.size(); ++i)
            if (senders_[i].length == length && std::memcmp(&senders_[i].address, &from, length) == 0)
                return static_cast<int>(i);
        // A loopback listener hears one or two loggers; a sender beyond the kept ones takes the
        // oldest place.
        if (senders_.size() < kSendersKept) {
            senders_.push_back({from, length});
            return static_cast<int>(senders_.size() - 1);
        }
        // The 65th distinct sender takes place 0, the 66th place 1. An index handed out earlier
        // for that place then leads to the new sender.
        const size_t slot = next_++ % kSendersKept;
        senders_[slot] = {from, length};
        return static_cast<int>(slot);
    }

    int fd_;
    std::string address_;
    std::vector<Sender> senders_;
    size_t next_ = 0;
};

// Stricter than std::stoi, which would take "+80", " 80" or "80x".
bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::optional<ListenAddress> parseListenAddress(const std::string& text, std::string* why) {
    ListenAddress a;
    if (text.empty()) return a;
    std::string port = text;
    // The last colon splits the text, so "[::1]:6789" gives "[::1]" and "6789". A bare "::1" gives
    // ":" and "1" and is refused for its host.
    const size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        a.host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (a.host.size() >= 2 && a.host.front() == '[' && a.host.back() == ']') a.host = a.host.substr(1, a.host.size() - 2);
        in_addr v4{};
        in6_addr v6{};
        if (inet_pton(AF_INET, a.host.c_str(), &v4) != 1 && inet_pton(AF_INET6, a.host.c_str(), &v6) != 1) {
            *why = "'" + a.host + "' is not a numeric IPv4 or IPv6 address";
            return std::nullopt;
        }
    }
    // The order matters: digits and length are checked first, so std::stoi sees at most 99999 and
    // cannot throw.
    if (!allDigits(port) || port.size() > 5 || std::stoi(port) < 1 || std::stoi(port) > 65535) {
        *why = "'" + port + "' is not a port number from 1 to 65535";
        return std::nullopt;
    }
    a.port = std::stoi(port);
    return a;
}

std::unique_ptr<DatagramHost> openUdpListener(const ListenAddress& address, std::string* why) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_INET;
    in6_addr v6{};
    // IPv6 is tried first; a text that is not IPv6 must then pass as IPv4.
    if (inet_pton(AF_INET6, address.host.c_str(), &v6) == 1) {
        family = AF_INET6;
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<uint16_t>(address.port));
        a->sin6_addr = v6;
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(address.port));
        if (inet_pton(AF_INET, address.host.c_str(), &a->sin_addr) != 1) {
            *why = "'" + address.host + "' is not an address";
            return nullptr;
        }
        length = sizeof *a;
    }
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = std::string("no socket: ") + std::strerror(errno);
        return nullptr;
    }
    const std::string shown = (family == AF_INET6 ? "[" + address.host + "]" : address.host) + ":" +
                              std::to_string(address.port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
        // Saved before close(), which may change errno.
        const int e = errno;
        ::close(fd);
        if (e == EADDRINUSE)
            *why = shown + " is in use by another program (a cwdaemon running? ss -ulpn | grep " +
                   std::to_string(address.port) + ")";
        else if (e == EADDRNOTAVAIL)
            *why = address.host + " is not an address of this machine";
        else if (e == EACCES)
            *why = "port " + std::to_string(address.port) + " needs privileges: take one above 1023";
        else
            *why = shown + ": " + std::strerror(e);
        return nullptr;
    }
    return std::make_unique<UdpListener>(fd, shown);
}

}  // namespace platform
