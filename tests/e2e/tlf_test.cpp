// A real logger keying through the listener: tlf, driven in tmux with its network keyer set to
// this program's cwdaemon port, sends its CQ message on F1, and the station keys it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "station/udp_client.h"
#include "transmitter/station_run.h"

namespace {

const char* const kTlf = "/usr/bin/tlf";

std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

bool waitFor(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace

TEST(TerminalInTmux, TlfSendsItsCqMessageAndTheStationKeysIt) {
    if (access(kTlf, X_OK) != 0) GTEST_SKIP() << "tlf is not installed (apt-get install tlf)";
    if (shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    txtest::StationRun station;
    const int port = udptest::freePort();
    station.dir.write("logcfg.dat", "RULES=cqww\nCALL=N0CALL\nCONTEST=cqww\nNETKEYER\nNETKEYERHOST=127.0.0.1\nNETKEYERPORT=" +
                                        std::to_string(port) + "\nCWSPEED=20\n");
    // Real time: the title, input mode 1, then 25 s for tlf to start and its message to be keyed.
    station.dir.write("run.script", txtest::startInMode('1') + "wait 24000\n");
    auto run = std::async(std::launch::async, [&] {
        std::string out;
        const int status = testsupport::runDidah(station.dir.path(),
                                                 "--display=none --script=run.script --port-log=ports.log "
                                                 "--snapshot=end.snap --cwdaemon=" + std::to_string(port),
                                                 &out);
        return std::make_pair(status, out);
    });
    ASSERT_TRUE(udptest::waitBound(port));
    const std::string tmux = "tmux -L didah-tlf-" + std::to_string(getpid()) + " ";
    shell(tmux + "new-session -d -s t -x 100 -y 30 \"cd '" + station.dir.path() + "' && TERM=xterm " + kTlf +
          " -n -r; sleep 30\"");
    const bool splash = waitFor([&] { return shell(tmux + "capture-pane -p -t t").find("Press any key") != std::string::npos; }, 15);
    shell(tmux + "send-keys -t t Space");
    const bool logging = waitFor([&] { return shell(tmux + "capture-pane -p -t t").find("1=CQ") != std::string::npos; }, 10);
    shell(tmux + "send-keys -t t F1");
    const auto [status, out] = run.get();
    const std::string screen = shell(tmux + "capture-pane -p -t t");
    shell(tmux + "kill-server");
    ASSERT_TRUE(splash && logging) << screen;
    ASSERT_EQ(status, 0) << out;

    // tlf's CQ message of the cqww rules, at the 20 WPM it asked for: the same elements as the
    // text typed at transmit unit 12.
    station.writes = txtest::parsePortLog(station.dir.read("ports.log"));
    txtest::StationRun typed;
    typed.run(txtest::startInMode('1') + "key F6\nwait 50\nkey F2\ntype 12\nkey Enter\ntype cq de n0call test\nwait 12000\n");
    const auto keyed = txtest::keyedRuns(txtest::levels(station.writes, "LPT", 0x01), 0);
    ASSERT_FALSE(keyed.empty()) << out;
    EXPECT_EQ(keyed, txtest::keyedRuns(txtest::levels(typed.writes, "LPT", 0x01), 0));
    const std::string snap = station.dir.read("end.snap");
    EXPECT_NE(snap.find("CQ DE N0CALL TEST"), std::string::npos) << snap;
    EXPECT_NE(snap.find("RICEZ"), std::string::npos) << snap;
}
