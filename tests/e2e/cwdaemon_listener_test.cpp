// The cwdaemon listener as a logger meets it: datagrams from a UDP client on this machine, each
// taken where the script awaits it, and what the run keyed (port log), showed and answered.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "station/udp_client.h"
#include "transmitter/station_run.h"

using txtest::Level;

namespace {

constexpr char kEsc = 27;

struct ListenerRun {
    txtest::StationRun station;
    std::vector<std::string> answers;
    int status = -1;
    std::string output;

    // Runs `script` with a listener; `datagrams` are sent at once, in order, and each is taken
    // by the next "await datagram" line.
    void run(const std::string& script, const std::vector<std::string>& datagrams, const std::string& extra = "") {
        const int port = udptest::freePort();
        station.dir.write("run.script", script);
        auto done = std::async(std::launch::async, [&] {
            std::string out;
            const int s = testsupport::runDidah(station.dir.path(),
                                                "--display=none --virtual-time --script=run.script "
                                                "--snapshot=end.snap --port-log=ports.log --cwdaemon=" +
                                                    std::to_string(port) + " " + extra,
                                                &out);
            return std::make_pair(s, out);
        });
        ASSERT_TRUE(udptest::waitBound(port)) << "the listener never bound port " << port;
        udptest::Client client(port);
        for (const std::string& d : datagrams) client.send(d);
        std::tie(status, output) = done.get();
        while (auto a = client.receive(0)) answers.push_back(*a);
        station.writes = txtest::parsePortLog(station.dir.read("ports.log"));
        std::istringstream snap(station.dir.read("end.snap"));
        std::string line;
        std::getline(snap, station.header);
        station.rows.assign(1, "");
        for (int r = 1; r <= 25 && std::getline(snap, line); ++r) station.rows.push_back(line);
    }

    std::vector<Level> key() const { return txtest::levels(station.writes, "LPT", 0x01); }
    std::vector<Level> ptt() const { return txtest::levels(station.writes, "LPT", 0x02); }
};

const std::string kStart = txtest::startInMode('1');

// The length in microseconds of a mark of `units` units of `unit` ticks.
int64_t markUs(int units, int unit) { return txtest::unitsUs(units, unit); }

}  // namespace

TEST(CwdaemonListener, TextIsKeyedAsTheSameTextTypedAndTheStationReturnsToReceiving) {
    // The logger's capitals are letters, its "<" is SK and its "*" AR, as in libcw.
    ListenerRun remote;
    remote.run(kStart + "await datagram\nwait 15000\n", {"CQ TEST <*"});
    ASSERT_EQ(remote.status, 0) << remote.output;
    txtest::StationRun typed;
    typed.run(kStart + "key F6\nwait 50\ntype cq test *+\nwait 15000\n");

    const auto remoteRuns = txtest::keyedRuns(remote.key(), 0);
    ASSERT_FALSE(remoteRuns.empty());
    EXPECT_EQ(remoteRuns, txtest::keyedRuns(txtest::levels(typed.writes, "LPT", 0x01), 0));
    EXPECT_EQ(remote.station.keyedEcho(), "CQ TEST *+█");
    EXPECT_EQ(remote.station.row(12), "CQ TEST *+");
    // PTT on before the first element and off once the last one and its character end are keyed.
    const auto ptt = remote.ptt();
    ASSERT_EQ(ptt.size(), 3u);
    EXPECT_EQ(ptt[1].value, 0x02);
    EXPECT_EQ(ptt[2].value, 0);
    const auto ups = txtest::timesOf(remote.key(), 1);
    EXPECT_LT(ptt[1].us, txtest::timesOf(remote.key(), 0).front());
    // After the last dot: its gap slot and the two end slots, the pass that ends the character,
    // and the switch in the next pass, before its short delay.
    EXPECT_EQ(ptt[2].us - ups.back(), txtest::unitsUs(3, 20) + txtest::kShortPassUs - 225);
    EXPECT_EQ(remote.station.row(1).substr(74), "RICEZ");
    EXPECT_TRUE(remote.answers.empty());
}

TEST(CwdaemonListener, UnkeyableCharactersAreDroppedAndAnAtSignDoesNotEndTheTransmission) {
    ListenerRun remote;
    remote.run(kStart + "await datagram\nwait 5000\n", {"E@E$_>%\r\nE"});
    ASSERT_EQ(remote.status, 0) << remote.output;
    EXPECT_EQ(remote.station.keyedEcho(), "EEE█");
    EXPECT_EQ(txtest::timesOf(remote.key(), 0).size(), 3u);
    EXPECT_EQ(remote.ptt().size(), 3u);  // one transmission: on, then off after the last E
}

TEST(CwdaemonListener, CaretAndReplyRequestsAnswerOnceTheTextIsKeyed) {
    ListenerRun remote;
    remote.run(kStart + "await datagram\nwait 3000\nawait datagram\nawait datagram\nwait 3000\nawait datagram\nwait 2000\n",
               {"EE^ignored", std::string(1, kEsc) + "hmsg 1", "T", "^"});
    ASSERT_EQ(remote.status, 0) << remote.output;
    // cwdaemon's own answers: the text before the caret, "h" and the reply text, each with CR LF;
    // a text that keys nothing is not answered.
    EXPECT_EQ(remote.answers, (std::vector<std::string>{"EE\r\n", "hmsg 1\r\n"}));
    EXPECT_EQ(remote.station.keyedEcho(), "EET█");
}

TEST(CwdaemonListener, SpeedRequestAndStepsChangeTheTransmitUnitBetweenCharacters) {
    ListenerRun remote;
    // 20 WPM is unit 12; a step of 2 WPM makes 22 WPM, unit 11, and back.
    remote.run(kStart + "await datagram\nawait datagram\nwait 5000\n", {std::string(1, kEsc) + "2 20", "E+E-E"});
    ASSERT_EQ(remote.status, 0) << remote.output;
    const auto runs = txtest::keyedRuns(remote.key(), 0);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0], markUs(1, 12));
    EXPECT_EQ(runs[2], markUs(1, 11));
    EXPECT_EQ(runs[4], markUs(1, 12));
    EXPECT_EQ(remote.station.row(1).substr(0, 12), " L.U.RIC 20 ");  // the receive unit stays
}

TEST(CwdaemonListener, SpeedOutOfCwdaemonsRangeIsIgnored) {
    ListenerRun remote;
    remote.run(kStart + "await datagram\nawait datagram\nawait datagram\nwait 3000\n",
               {std::string(1, kEsc) + "270", std::string(1, kEsc) + "2abc", "E"});
    ASSERT_EQ(remote.status, 0) << remote.output;
    const auto runs = txtest::keyedRuns(remote.key(), 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], markUs(1, 20));
}

TEST(CwdaemonListener, AbortKeysUpAtOnceDropsTheTextAndItsAnswer) {
    ListenerRun remote;
    remote.run(kStart + "await datagram\nwait 1030\nawait datagram\nwait 3000\n",
               {"TTTTTTTTTT^", std::string(1, kEsc) + "4"});
    ASSERT_EQ(remote.status, 0) << remote.output;
    EXPECT_TRUE(remote.answers.empty());
    // The second T is a mark at 300 + 1030 ms; the abort cuts it short: key up, PTT off together.
    const auto key = remote.key();
    const auto ptt = remote.ptt();
    ASSERT_GE(ptt.size(), 3u);
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(key.back().value, 1);
    EXPECT_EQ(txtest::timesOf(key, 0).size(), 2u);
    EXPECT_EQ(key.back().us, ptt[2].us);
    EXPECT_EQ(remote.station.row(1).substr(74), "RICEZ");
}

TEST(CwdaemonListener, WordModeFinishesTheWordBeforeAnAbortTakesEffect) {
    ListenerRun remote;
    remote.run(kStart + "await datagram\nawait datagram\nwait 500\nawait datagram\nwait 8000\n",
               {std::string(1, kEsc) + "6", "EEE TTT", std::string(1, kEsc) + "4"});
    ASSERT_EQ(remote.status, 0) << remote.output;
    EXPECT_EQ(remote.station.keyedEcho(), "EEE█");
    EXPECT_EQ(remote.station.row(1).substr(74), "RICEZ");
}

TEST(CwdaemonListener, PttRequestHoldsTheTransmitterBetweenMessages) {
    ListenerRun remote;
    remote.run(kStart + "await datagram\nawait datagram\nwait 2000\nawait datagram\nwait 2000\nawait datagram\nwait 1000\n",
               {std::string(1, kEsc) + "a1", "E", "E", std::string(1, kEsc) + "a0"});
    ASSERT_EQ(remote.status, 0) << remote.output;
    const auto ptt = remote.ptt();
    ASSERT_EQ(ptt.size(), 3u);  // one transmission for both messages
    EXPECT_EQ(txtest::timesOf(remote.key(), 0).size(), 2u);
    // Off at the a0, 4 s after the a1.
    EXPECT_NEAR(static_cast<double>(ptt[2].us - ptt[1].us), 4e6, 1e3);
}

TEST(CwdaemonListener, PttDelayHoldsTheFirstElementBackByItsLength) {
    ListenerRun plain, delayed;
    plain.run(kStart + "await datagram\nwait 2000\n", {"E"});
    delayed.run(kStart + "await datagram\nawait datagram\nwait 2000\n", {std::string(1, kEsc) + "d 100", "E"});
    ASSERT_EQ(plain.status, 0) << plain.output;
    ASSERT_EQ(delayed.status, 0) << delayed.output;
    auto lead = [](const ListenerRun& r) { return txtest::timesOf(r.key(), 0).front() - r.ptt()[1].us; };
    // cwdaemon's longest delay is 50 ms: 10 ticks of 5 ms.
    EXPECT_EQ(lead(delayed) - lead(plain), 10 * txtest::kCountingPassUs);
}

TEST(CwdaemonListener, TuneKeysDownForAtMostTenSeconds) {
    ListenerRun remote;
    remote.run(kStart + "await datagram\nwait 14000\n", {std::string(1, kEsc) + "c 30"});
    ASSERT_EQ(remote.status, 0) << remote.output;
    const auto runs = txtest::keyedRuns(remote.key(), 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_LE(runs[0], 10'000'000);
    EXPECT_GE(runs[0], 9'800'000);
    EXPECT_EQ(remote.station.row(1).substr(74), "RICEZ");
}

TEST(CwdaemonListener, ExitRequestEndsTheRunWithTheLogsSavedOnlyWhenAllowed) {
    ListenerRun ignored, allowed;
    const std::string script = kStart + "await datagram\nwait 2000\nawait datagram\nwait 2000\n";
    const std::vector<std::string> datagrams = {"E", std::string(1, kEsc) + "5"};
    ignored.run(script, datagrams);
    allowed.run(script, datagrams, "--cwdaemon-exit");
    ASSERT_EQ(ignored.status, 0) << ignored.output;
    EXPECT_NE(ignored.output.find("--cwdaemon-exit"), std::string::npos) << ignored.output;
    EXPECT_FALSE(ignored.station.dir.read("DATI0.CW").size());
    ASSERT_EQ(allowed.status, 0) << allowed.output;
    EXPECT_NE(allowed.output.find("ended by a cwdaemon exit request: the text log saved in DATI0.CW"),
              std::string::npos)
        << allowed.output;
    EXPECT_NE(allowed.station.dir.read("DATI0.CW").find('E'), std::string::npos);
}

TEST(CwdaemonListener, AwaitWithoutADatagramStopsTheRunNamingTheLine) {
    txtest::StationRun station;
    station.dir.write("run.script", kStart + "await datagram 200\n");
    std::string out;
    const int status = testsupport::runDidah(station.dir.path(),
                                             "--display=none --virtual-time --script=run.script --cwdaemon=" +
                                                 std::to_string(udptest::freePort()),
                                             &out);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("script line 6: no datagram came within 200 ms"), std::string::npos) << out;
}
