// A rig over CAT as a station meets it: hamlib's rigctld with its dummy rig, reached as model 2.
#include <gtest/gtest.h>

#include <string>

#include "station/udp_client.h"
#include "support/rigctld.h"
#include "transmitter/station_run.h"

namespace {

using rigtest::kRigctld;
using rigtest::Rigctld;
using rigtest::tcpSay;

}  // namespace

// The test talks to rigctld itself first, then runs didah against the same instance. The run is
// judged from two sides, didah's own output and rigctld's log of the calls it received.
TEST(Rig, PttAndTextGoToRigctldAndItsFrequencyIsSaid) {
    // Without an executable rigctld the test is skipped, so a machine that lacks the package does
    // not count as a failure.
    if (access(kRigctld, X_OK) != 0) GTEST_SKIP() << "rigctld is not installed (apt-get install libhamlib-utils)";
    txtest::StationRun station;
    Rigctld rig(station.dir.path() + "/rigctld.log");
    // The frequency is set before didah starts, so the 14025.000 kHz expected in its output is
    // this 14025000 Hz read back from the rig.
    ASSERT_TRUE(tcpSay(rig.port(), "F 14025000\n"));
    std::string out;
    station.dir.write("run.script", txtest::startInMode('1') + "key F6\nwait 50\ntype ee@\nwait 3000\n");
    ASSERT_EQ(testsupport::runDidah(station.dir.path(),
                                    "--display=none --virtual-time --script=run.script --port-log=ports.log "
                                    "--rig=2,127.0.0.1:" + std::to_string(rig.port()) + " --ptt=rig --key=rig",
                                    &out),
              0)
        << out;
    EXPECT_NE(out.find("rig: Hamlib NET rigctl on 127.0.0.1:" + std::to_string(rig.port()) +
                       ", 14025.000 kHz, PTT over CAT, CW sent by its keyer"),
              std::string::npos)
        << out;
    const std::string log = station.dir.read("rigctld.log");
    // Each find gives the first occurrence, or npos. The three ASSERTs must come before the
    // comparisons: npos is the largest size_t, so a missing ptt=0 would otherwise pass as coming
    // after the Morse.
    const size_t on = log.find("rigctl_set_ptt: ptt=1"), morse = log.find("dummy_send_morse entered"),
                 off = log.find("rigctl_set_ptt: ptt=0");
    ASSERT_NE(on, std::string::npos) << log;
    ASSERT_NE(morse, std::string::npos) << log;
    ASSERT_NE(off, std::string::npos) << log;
    // The PTT has to be on before the rig gets its text and must not drop before that, so the
    // order in the log matters as well as the presence of the calls.
    EXPECT_LT(on, morse);
    EXPECT_LT(morse, off);
    // Twenty ticks of 5 ms make a dot of 100 ms, and 1200 / 100 gives 12 words a minute.
    EXPECT_NE(log.find("KEYSPD 12"), std::string::npos);  // unit 20 at 5 ms: 12 WPM
    // The lines do what they always do: RTS and pin 3 carry PTT as well.
    EXPECT_NE(station.dir.read("ports.log").find("LPT 03"), std::string::npos);
}

// A rig that does not answer is no reason to stop, so the run still ends with status 0. Asking for
// PTT over CAT with no rig named is a command-line error, which ends with status 2.
TEST(Rig, ARigThatCannotBeReachedIsSaidAndTheStationRunsWithoutIt) {
    txtest::StationRun station;
    std::string out;
    station.dir.write("run.script", txtest::startInMode('1') + "key F6\nwait 500\n");
    EXPECT_EQ(testsupport::runDidah(station.dir.path(),
                                    "--display=none --virtual-time --script=run.script --rig=2,127.0.0.1:" +
                                        std::to_string(udptest::freePort()) + " --ptt=rig",
                                    &out),
              0)
        << out;
    EXPECT_NE(out.find("; the station runs without the rig"), std::string::npos) << out;
    std::string refused;
    EXPECT_EQ(testsupport::runDidah(station.dir.path(), "--display=none --script=run.script --ptt=rig", &refused), 2);
    EXPECT_NE(refused.find("--ptt=rig needs --rig"), std::string::npos) << refused;
}
