/*
 * Serves text lines to TCP clients from one non-blocking listening socket, with no thread of its
 * own: sockets are touched only while poll, publish or close runs. Each client has an input buffer
 * until its first line arrives and an output queue that send drains as far as the socket takes it.
 * Failures only mark a client as gone; poll closes and erases it at the end of its pass.
 * publishSpot feeds standard output and the bound server.
 */
#include "platform/hosts/spot_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/machine.h"

namespace platform {

namespace {

std::unique_ptr<SpotServer>& bound() {
    static std::unique_ptr<SpotServer> server;
    return server;
}

constexpr const char* prompt = "Please enter your call: ";
constexpr size_t longestAnswer = 256;

}  // namespace

std::unique_ptr<SpotServer> SpotServer::open(const std::string& address, int port, std::string* why) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1) {
        *why = "'" + address + "' is not an IPv4 address";
        return nullptr;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 16) != 0) {
        *why = "cannot listen on " + address + ":" + std::to_string(port) + " (" + std::strerror(errno) + ")";
        ::close(fd);
        return nullptr;
    }
    socklen_t size = sizeof at;
    // With port 0 the system picks a free one; reading the address back lets port() tell the real
    // number.
    getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    return std::unique_ptr<SpotServer>(new SpotServer(fd, ntohs(at.sin_port)));
}

SpotServer::~SpotServer() {
    for (Client& c : clients_) ::close(c.fd);
    if (fd_ >= 0) ::close(fd_);
}

// Sends until the queue is empty or the socket is full; a partial send removes just the bytes
// taken, and the rest waits for the next poll.
void SpotServer::send(Client& c) {
    while (!c.out.empty() && !c.gone) {
        const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.out.erase(0, size_t(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            c.gone = true;
        }
    }
    // Checked after sending, so only what the socket would not take counts towards the limit.
    if (c.out.size() > mostPending) c.gone = true;
}

void SpotServer::poll() {
    for (;;) {
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        clients_.push_back({fd, {}, prompt});
    }
    for (Client& c : clients_) {
        char buffer[512];
        for (;;) {
            const ssize_t n = recv(c.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                // Input after the login is still read, so that a disconnect is noticed, but it is
                // thrown away.
                if (!c.loggedIn) c.in.append(buffer, size_t(n));
            } else if (n == 0) {
                c.gone = true;
                break;
            } else {
                if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) c.gone = true;
                break;
            }
        }
        if (!c.loggedIn) {
            // Either character ends the answer, so CR LF, a bare CR and a bare LF all work;
            // whatever follows is dropped with the buffer.
            const size_t end = c.in.find_first_of("\r\n");
            if (end != std::string::npos) {
                std::string call = c.in.substr(0, end);
                // A telnet client's option negotiation (bytes from 240 up) is not part of the call.
                std::string clean;
                // The casts matter where char is signed: byte 255 would otherwise compare as -1.
                for (char ch : call)
                    if (static_cast<unsigned char>(ch) >= 32 && static_cast<unsigned char>(ch) < 127) clean += ch;
                c.loggedIn = true;
                c.in.clear();
                c.out += "Hello " + clean + ", this is the DIDAH skimmer.\r\n";
                // The recent lines are queued at login, ahead of anything published later.
                for (const std::string& line : recent_) c.out += line + "\r\n";
            } else if (c.in.size() > longestAnswer) {
                c.gone = true;
            }
        }
        send(c);
    }
    for (size_t i = 0; i < clients_.size();) {
        if (clients_[i].gone) {
            ::close(clients_[i].fd);
            // Erasing moves the next client into position i, so i advances only in the other
            // branch.
            clients_.erase(clients_.begin() + long(i));
        } else {
            ++i;
        }
    }
}

void SpotServer::publish(const std::string& line) {
    // Stored before the poll below: a client that logs in during that poll gets this line among
    // the recent ones, and once only, since the loop queues it just for clients already logged in.
    recent_.push_back(line);
    if (recent_.size() > recentSpots) recent_.pop_front();
    for (Client& c : clients_)
        if (c.loggedIn) c.out += line + "\r\n";
    poll();
}

// Polls at least once, even with zero seconds, then every 10 ms until the logged-in clients'
// queues are empty or the time is up. A client that has not answered the prompt is not waited for.
// The listening socket stays open until the destructor.
void SpotServer::close(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        poll();
        bool waiting = false;
        for (const Client& c : clients_)
            if (c.loggedIn && !c.out.empty()) waiting = true;
        if (!waiting || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (Client& c : clients_) {
        shutdown(c.fd, SHUT_WR);
        ::close(c.fd);
    }
    clients_.clear();
}

void setSpotServerHost(std::unique_ptr<SpotServer> server) { bound() = std::move(server); }
SpotServer* spotServerHost() { return bound().get(); }

namespace {
std::atomic<bool> toStandardOutput{true};
}  // namespace

void setSpotsToStandardOutput(bool on) { toStandardOutput = on; }

void publishSpot(const std::string& line) {
    if (toStandardOutput) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    // With no server bound, the line goes to standard output at most.
    if (bound()) bound()->publish(line);
}

}  // namespace platform
