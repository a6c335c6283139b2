// The listener beside Debian's cwdaemon: the same datagrams to both, and the same answers and
// the same elements keyed. cwdaemon keys through libcw in real time; its key edges are read from
// its own report of them, as they come.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <vector>

#include "station/udp_client.h"
#include "transmitter/station_run.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kCwdaemon = "/usr/sbin/cwdaemon";
const std::vector<std::string> kDatagrams = {"\x1b" "2 20", "\x1b" "270", "TEST 5NN<^"};
constexpr int kUnitMs = 60;  // 20 WPM

struct Keying {
    std::vector<double> runsMs;  // marks positive, gaps negative, from the first mark on
    std::vector<std::string> answers;
};

// cwdaemon given the datagrams; its "keying event" lines timed as they arrive.
Keying cwdaemonKeying() {
    Keying k;
    const int port = udptest::freePort();
    int out[2];
    if (pipe(out) != 0) return k;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    const std::string portText = std::to_string(port);
    const char* argv[] = {kCwdaemon, "-n", "-d", "null", "-x", "n", "-y", "i", "-p", portText.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, kCwdaemon, &actions, nullptr, const_cast<char**>(argv), environ) != 0) return k;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (!udptest::waitBound(port)) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return k;
    }
    udptest::Client client(port);
    for (const std::string& d : kDatagrams) client.send(d);
    std::vector<std::pair<double, bool>> edges;
    std::string pending;
    const auto start = Clock::now();
    // The text keys in about 4 s at 20 WPM; its answer comes at its end.
    while (Clock::now() - start < std::chrono::seconds(8)) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 20) > 0) {
            char buf[4096];
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            pending.append(buf, static_cast<size_t>(n));
            for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
                const std::string line = pending.substr(0, nl);
                if (line.find("keying event \"1\"") != std::string::npos) edges.push_back({ms, true});
                if (line.find("keying event \"0\"") != std::string::npos) edges.push_back({ms, false});
            }
        }
        if (auto a = client.receive(0)) k.answers.push_back(*a);
        if (!k.answers.empty() && !edges.empty() && !edges.back().second &&
            Clock::now() - start > std::chrono::seconds(1))
            break;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        if (i == 0 && !edges[0].second) continue;
        const double length = edges[i + 1].first - edges[i].first;
        k.runsMs.push_back(edges[i].second ? length : -length);
    }
    return k;
}

// This program given the same datagrams in a virtual-time run.
Keying didahKeying() {
    Keying k;
    txtest::StationRun station;
    const int port = udptest::freePort();
    station.dir.write("run.script", txtest::startInMode('1') + "await datagram\nawait datagram\nawait datagram\nwait 12000\n");
    auto done = std::async(std::launch::async, [&] {
        return testsupport::runDidah(station.dir.path(), "--display=none --virtual-time --script=run.script "
                                                         "--port-log=ports.log --cwdaemon=" + std::to_string(port));
    });
    if (!udptest::waitBound(port)) return k;
    udptest::Client client(port);
    for (const std::string& d : kDatagrams) client.send(d);
    if (done.get() != 0) return k;
    while (auto a = client.receive(0)) k.answers.push_back(*a);
    const auto key = txtest::levels(txtest::parsePortLog(station.dir.read("ports.log")), "LPT", 0x01);
    for (int64_t us : txtest::keyedRuns(key, 0)) k.runsMs.push_back(static_cast<double>(us) / 1000.0);
    return k;
}

// Each run as what it is: "." ",-" for marks, " " inside a character, "|" between characters,
// "/" between words. This keyer's gaps between characters and words are 4 and 13 units, libcw's
// 3 and 7; both fall on the same side of 2 and of 6 units.
std::string elements(const std::vector<double>& runsMs) {
    std::string s;
    for (double r : runsMs) {
        const double units = std::abs(r) / kUnitMs;
        if (r > 0) s += units < 2 ? "." : "-";
        else s += units < 2 ? " " : units < 6 ? "|" : "/";
    }
    return s;
}

}  // namespace

TEST(CwdaemonPeer, SameDatagramsGiveTheSameAnswersAndElements) {
    if (access(kCwdaemon, X_OK) != 0) GTEST_SKIP() << "cwdaemon is not installed (apt-get install cwdaemon)";
    const Keying peer = cwdaemonKeying();
    const Keying ours = didahKeying();
    ASSERT_FALSE(peer.runsMs.empty()) << "cwdaemon keyed nothing";
    ASSERT_FALSE(ours.runsMs.empty()) << "the listener keyed nothing";
    EXPECT_EQ(ours.answers, peer.answers);
    EXPECT_EQ(elements(ours.runsMs), elements(peer.runsMs));
    // Marks within a tick of each other: their median difference (cwdaemon's edges come through
    // a pipe from a busy machine, one of them may be late).
    std::vector<double> differences;
    for (size_t i = 0; i < std::min(ours.runsMs.size(), peer.runsMs.size()); ++i)
        if (ours.runsMs[i] > 0 && peer.runsMs[i] > 0) differences.push_back(std::abs(ours.runsMs[i] - peer.runsMs[i]));
    ASSERT_FALSE(differences.empty());
    std::nth_element(differences.begin(), differences.begin() + static_cast<long>(differences.size() / 2), differences.end());
    EXPECT_LT(differences[differences.size() / 2], 5.0);
}
