// The spots' port (--spots=tcp:[ADDR:]PORT): a telnet service in the manner of a DX cluster, which
// a logger's cluster window reads. A client is asked for its call, as the clusters ask; once it
// has answered it gets the latest spots and every spot from then on, one line each, ended by
// CR LF. A client that stops reading is let go rather than held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class SpotServer {
public:
    // Listens on `address` (dotted IPv4; 127.0.0.1 keeps the port to this machine) at `port`
    // (0: any free port). Returns nullptr with the reason in `why` when it cannot.
    static std::unique_ptr<SpotServer> open(const std::string& address, int port, std::string* why);
    ~SpotServer();
    SpotServer(const SpotServer&) = delete;
    SpotServer& operator=(const SpotServer&) = delete;

    int port() const { return port_; }
    // Takes new clients, reads their answers, sends what waits. Never blocks.
    void poll();
    void publish(const std::string& line);
    // Sends what waits for up to `seconds`, then lets every client go.
    void close(double seconds);
    size_t clients() const { return clients_.size(); }

    static constexpr size_t recentSpots = 20;
    static constexpr size_t mostPending = 256 * 1024;

private:
    SpotServer(int fd, int port) : fd_(fd), port_(port) {}
    struct Client {
        int fd;
        std::string in, out;
        bool loggedIn = false;
        bool gone = false;
    };
    void send(Client& c);

    int fd_;
    int port_;
    std::vector<Client> clients_;
    std::deque<std::string> recent_;
};

// The launcher binds the port before the skimmer runs; publishSpot writes to it.
void setSpotServerHost(std::unique_ptr<SpotServer> server);
SpotServer* spotServerHost();
// Spots go to standard output too unless the terminal there shows the station program.
void setSpotsToStandardOutput(bool on);

}  // namespace platform
