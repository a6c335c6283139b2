// The beacon and the responder running on their own: minutes by --start-time, signals by
// --signal, transmissions in the port log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transmitter/station_run.h"

using txtest::Level;
using txtest::StationConfigFile;
using txtest::StationRun;

namespace {

// The mode page with the automatic operation offered: responder answer, beacon type, then
// the page listing DIDAH.BCN waits for a key.
std::string startAutomatic(char responderKey, int beaconType) {
    return "wait 100\nkey Space\nwait 100\nkey 1\nwait 100\nkey " + std::string(1, responderKey) +
           "\nwait 100\ntype " + std::to_string(beaconType) + "\nkey Enter\nwait 100\nkey Space\n";
}

struct Transmission {
    int64_t on, off;
    bool keyLineMoved;   // parallel pin 2 keyed
    bool toneSounded;    // the 800 Hz tone keyed
    bool txdHeld;        // TXD at break for the whole transmission
};

std::vector<Transmission> transmissions(const StationRun& station) {
    std::vector<Transmission> out;
    const auto& w = station.writes;
    int64_t on = -1;
    for (const Level& l : txtest::levels(w, "LPT", 0x02)) {
        if (l.value == 0x02) on = l.us;
        if (l.value == 0 && on >= 0) {
            Transmission t{on, l.us, false, false, false};
            t.keyLineMoved = !txtest::levelsBetween(w, "LPT", 0x01, on + 1, l.us).empty();
            t.toneSounded = !txtest::levelsBetween(w, "SPK", 0, on, l.us).empty();
            const auto lcrBefore = txtest::levelsBetween(w, "LCR", 0x40, 0, on + 1);
            t.txdHeld = !lcrBefore.empty() && lcrBefore.back().value == 0x40 &&
                        txtest::levelsBetween(w, "LCR", 0x40, on + 1, l.us).empty();
            out.push_back(t);
            on = -1;
        }
    }
    return out;
}

StationConfigFile beaconConfig() {
    StationConfigFile config;
    config.automatic = "beacon";
    return config;
}

constexpr int64_t kSecondUs = 1'000'000;
constexpr int64_t kTickUs = 5'000;

}  // namespace

TEST(TransmitterBeacon, CwBeaconSendsItsLinesInTurnAtEachNewMinute) {
    StationRun station(beaconConfig());
    station.dir.write("DIDAH.BCN", "1 minute\r\nvvv test\r\nde ik1abc\r\n");
    station.run(startAutomatic('n', 3) + "wait 150000\n", "--start-time=12:00:50");
    const auto ts = transmissions(station);
    // 12:01:00, 12:02:00 and 12:03:00 are 10, 70 and 130 s into the run.
    ASSERT_EQ(ts.size(), 3u);
    const int64_t due[] = {10 * kSecondUs, 70 * kSecondUs, 130 * kSecondUs};
    for (size_t i = 0; i < ts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(ts[i].on, due[i]);
        EXPECT_LT(ts[i].on, due[i] + kTickUs);
        EXPECT_TRUE(ts[i].keyLineMoved);
        EXPECT_FALSE(ts[i].toneSounded);  // CW keys the transmitter with the speaker silent
    }
    EXPECT_EQ(station.keyedEcho().substr(0, 19), "VVV TEST@DE IK1ABC@");
    EXPECT_EQ(station.row(12).substr(0, 20), " 12:01:00 VVV TEST@ ");
    EXPECT_EQ(station.row(12).substr(20, 21), " 12:02:00 DE IK1ABC@ ");
}

TEST(TransmitterBeacon, FmBeaconSendsTheMorseAsATone) {
    StationRun station(beaconConfig());
    station.dir.write("DIDAH.BCN", "5\r\neee\r\n");
    // From 12:04:50 with period 5: the minute digit 5 comes at 12:05:00, 10 s into the run.
    station.run(startAutomatic('n', 2) + "wait 40000\n", "--start-time=12:04:50");
    const auto ts = transmissions(station);
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_GE(ts[0].on, 10 * kSecondUs);
    EXPECT_LT(ts[0].on, 10 * kSecondUs + kTickUs);
    EXPECT_FALSE(ts[0].keyLineMoved);
    EXPECT_TRUE(ts[0].toneSounded);
    EXPECT_TRUE(ts[0].txdHeld);
    // Three E's: three tone pulses of one unit.
    const auto tone = txtest::keyedRuns(txtest::levels(station.writes, "SPK"), 800);
    ASSERT_EQ(tone.size(), 5u);
    EXPECT_EQ(tone[0], txtest::unitsUs(1, 20));
}

TEST(TransmitterBeacon, TypeOneSendsEachLineFirstInCwThenInFm) {
    StationRun station(beaconConfig());
    station.dir.write("DIDAH.BCN", "2\r\neee\r\ntt\r\n");
    station.run(startAutomatic('n', 1) + "wait 160000\n", "--start-time=12:01:50");
    const auto ts = transmissions(station);
    // 12:02: line 1 in CW, then at once in FM; 12:04: line 2 the same way.
    ASSERT_EQ(ts.size(), 4u);
    EXPECT_GE(ts[0].on, 10 * kSecondUs);
    EXPECT_LT(ts[0].on, 10 * kSecondUs + kTickUs);
    EXPECT_LT(ts[1].on - ts[0].off, 2 * kTickUs);
    EXPECT_GE(ts[2].on, 130 * kSecondUs);
    EXPECT_LT(ts[2].on, 130 * kSecondUs + kTickUs);
    EXPECT_LT(ts[3].on - ts[2].off, 2 * kTickUs);
    for (size_t i = 0; i < ts.size(); ++i) {
        SCOPED_TRACE(i);
        const bool fm = i % 2 == 1;
        EXPECT_EQ(ts[i].keyLineMoved, !fm);
        EXPECT_EQ(ts[i].toneSounded, fm);
        EXPECT_EQ(ts[i].txdHeld, fm);
    }
    EXPECT_EQ(station.keyedEcho().substr(0, 14), "EEE@EEE@TT@TT@");
}

TEST(TransmitterBeacon, AKeptBusyChannelHoldsTheBeaconBack) {
    StationRun station(beaconConfig());
    station.dir.write("DIDAH.BCN", "1\r\neee\r\n");
    // A dot every 3 s: the channel is never quiet for 999 ticks.
    std::string signal = "-200";
    for (int i = 0; i < 40; ++i) signal += " 20 -600";
    station.dir.write("busy.cwe", signal + "\r\n");
    station.run(startAutomatic('n', 3) + "wait 100000\n", "--start-time=12:00:50 --signal=busy.cwe");
    EXPECT_TRUE(transmissions(station).empty());
}

TEST(TransmitterResponder, AnswersKaWithRRRAndTheTriggerWithTheBurstAndTheCallSign) {
    StationConfigFile config = beaconConfig();
    config.trigger = "ABC";
    StationRun station(config);
    // Units of 5 ms at the receive unit of 20 ticks: dot 20, dash 60, gaps 20 and 60.
    const std::string ka = "60 -20 20 -20 60 -20 20 -20 60";
    const std::string abc = "20 -20 60 -60 60 -20 20 -20 20 -20 20 -60 60 -20 20 -20 60 -20 20";
    station.dir.write("calls.cwe", "-200 " + ka + " -3000 " + abc + " -400\r\n");
    station.run(startAutomatic('1', 0) + "wait 40000\n", "--signal=calls.cwe");
    EXPECT_EQ(station.keyedEcho(), "  R R R   @  N0CALL  @█");
    const auto ts = transmissions(station);
    ASSERT_EQ(ts.size(), 2u);
    // The burst comes between the trigger and the reply, with no PTT on the standard lines.
    const auto speaker = txtest::levels(station.writes, "SPK");
    std::vector<Level> burst;
    for (size_t i = 0; i + 1 < speaker.size(); ++i) {
        if (speaker[i].value == 1750) burst = {speaker[i], speaker[i + 1]};
    }
    ASSERT_EQ(burst.size(), 2u);
    EXPECT_EQ(burst[1].value, 0);
    EXPECT_EQ(burst[1].us - burst[0].us, 2 * kSecondUs);
    EXPECT_GT(burst[0].us, ts[0].off);
    EXPECT_LE(burst[1].us, ts[1].on);
    // R R R (.-.) at the operator's unit of 20, the call sign (N is -.) at 15.
    const auto key = txtest::levels(station.writes, "LPT", 0x01);
    const auto rrr = txtest::keyedRuns(key, 0, ts[0].on, ts[0].off + 1);
    const auto call = txtest::keyedRuns(key, 0, ts[1].on, ts[1].off + 1);
    ASSERT_FALSE(rrr.empty());
    ASSERT_FALSE(call.empty());
    EXPECT_EQ(rrr[0], txtest::unitsUs(1, 20));
    EXPECT_EQ(rrr[2], txtest::unitsUs(3, 20));
    EXPECT_EQ(call[0], txtest::unitsUs(3, 15));
    EXPECT_EQ(call[1], -txtest::unitsUs(1, 15));
    EXPECT_EQ(call[2], txtest::unitsUs(1, 15));
    EXPECT_EQ(station.row(1).substr(74), "RICEZ");
}

TEST(TransmitterResponder, AfterASynchronisationAtUnit15TheReplyKeys75Point5MsUnits) {
    StationRun station(beaconConfig());
    // A, N, E at 15 ticks a unit for the synchronisation's five marks (the dash, 45 ticks, is
    // measured one tick short as the second mark: 44 / 3 + 1 = 15), then KA at the same speed.
    const std::string ane = "15 -15 45 -45 45 -15 15 -45 15";
    const std::string ka = "45 -15 15 -15 45 -15 15 -15 45";
    station.dir.write("ka15.cwe", "-600 " + ane + " -300 " + ka + " -400\r\n");
    station.run(startAutomatic('1', 0) + "wait 800\nkey Shift+F2\nwait 30000\n", "--signal=ka15.cwe");
    EXPECT_EQ(station.row(1).substr(0, 11), " L.U.RIC 15");
    EXPECT_EQ(station.keyedEcho(), "  R R R   @█");
    const auto ts = transmissions(station);
    ASSERT_EQ(ts.size(), 1u);
    const auto rrr = txtest::keyedRuns(txtest::levels(station.writes, "LPT", 0x01), 0, ts[0].on, ts[0].off + 1);
    // R is .-. : dot, gap, dash, gap, dot; each unit 15 ticks of 5 ms and a 0.5 ms pass.
    ASSERT_GE(rrr.size(), 5u);
    const std::vector<int64_t> r(rrr.begin(), rrr.begin() + 5);
    EXPECT_EQ(r, (std::vector<int64_t>{75'500, -75'500, 3 * 75'500, -75'500, 75'500}));
}

namespace {

// What the operator does in the middle of an automatic transmission, and how long it takes.
struct Interruption {
    const char* name;
    const char* keys;  // script lines
    int ms;            // the waits among them
    bool exitDialogue = false;  // the transmitter goes off the air while it asks
};

const Interruption kInterruptions[] = {
    {"Esc, save, carry on", "key Esc\nwait 50\nkey S\nwait 50\ntype H01\nkey Enter\nwait 50\nkey n\n", 150, true},
    {"Esc, no save, carry on", "key Esc\nwait 50\nkey N\nwait 50\nkey n\n", 100, true},
    {"F3 filter entry", "key F3\nwait 50\ntype 5\nkey Enter\n", 50},
    {"Shift+F3", "key Shift+F3\n", 0},
    {"F4", "key F4\n", 0},
    {"F5", "key F5\n", 0},
    {"F9", "key F9\n", 0},
    {"F10", "key F10\n", 0},
    {"help pages", "key F1\nwait 50\nkey Space\n", 50},
};

// The last time push-to-talk went off on a line (bit 1), and whether it is off at the end.
struct PttEnd {
    int64_t lastOff = -1;
    bool offAtEnd = false;
    int onCount = 0;
};

PttEnd pttEnd(const std::vector<txtest::PortWrite>& writes, const std::string& reg) {
    PttEnd e;
    for (const Level& l : txtest::levels(writes, reg, 0x02)) {
        if (l.value == 0x02) ++e.onCount;
        else e.lastOff = l.us;
        e.offAtEnd = l.value == 0;
    }
    return e;
}

// The exit dialogue takes PTT off both ports while it asks, and carrying on puts it back: the
// pause lies between the Esc and the last key of the interruption.
void expectOffTheAirDuringTheDialogue(const StationRun& station, int64_t interruptedAtUs, int dialogueUs) {
    for (const char* reg : {"MCR", "LPT"}) {
        SCOPED_TRACE(reg);
        // A key is taken at the first poll after its script line: within a pass of 15 us.
        const auto ptt = txtest::levelsBetween(station.writes, reg, 0x02, interruptedAtUs - dialogueUs,
                                               interruptedAtUs + 100);
        ASSERT_EQ(ptt.size(), 2u) << station.dir.read("ports.log");
        EXPECT_EQ(ptt[0].value, 0) << "off as the dialogue opens";
        EXPECT_LT(ptt[0].us, interruptedAtUs - dialogueUs + 100);
        EXPECT_EQ(ptt[1].value, 0x02) << "on again when the operator carries on";
        EXPECT_GE(ptt[1].us, interruptedAtUs);
        EXPECT_LT(ptt[1].us, interruptedAtUs + 100);
    }
    // No key down and no break while it asks.
    for (const char* reg : {"MCR", "LPT"}) {
        const auto key = txtest::levelsBetween(station.writes, reg, 0x01, interruptedAtUs - dialogueUs + 100, interruptedAtUs);
        EXPECT_TRUE(key.empty()) << reg << ": the key moved during the dialogue";
    }
    const auto brk = txtest::levelsBetween(station.writes, "LCR", 0x40, interruptedAtUs - dialogueUs, interruptedAtUs);
    for (const Level& l : brk) EXPECT_EQ(l.value, 0) << "break at " << l.us;
}

// After the interruption the transmission ends with the character being keyed: the longest of
// the line's characters ("1", 20 units) and the "@" fetched right after it, at unit 20.
constexpr int64_t kLongestCharacterUs = 21 * txtest::unitsUs(1, 20);

void expectTransmissionEndsAfter(const StationRun& station, int64_t interruptedAtUs, const char* fullLine,
                                 const Interruption& interruption) {
    // RTS carries PTT on the serial port; it goes off for the exit dialogue only.
    const PttEnd rts = pttEnd(station.writes, "MCR"), pin3 = pttEnd(station.writes, "LPT");
    EXPECT_EQ(rts.onCount, interruption.exitDialogue ? 2 : 1);
    if (interruption.exitDialogue) expectOffTheAirDuringTheDialogue(station, interruptedAtUs, interruption.ms * 1000);
    EXPECT_TRUE(rts.offAtEnd);
    EXPECT_TRUE(pin3.offAtEnd);
    EXPECT_GT(rts.lastOff, interruptedAtUs);
    EXPECT_LE(rts.lastOff, interruptedAtUs + kLongestCharacterUs);
    EXPECT_EQ(pin3.lastOff, rts.lastOff);
    // The line was cut where the interruption came; its "@" still ended it.
    const std::string echo = station.keyedEcho();
    EXPECT_LT(echo.size(), std::string(fullLine).size() + 3);
    ASSERT_GE(echo.size(), 4u);
    EXPECT_EQ(echo.substr(echo.size() - 4), "@█");
    EXPECT_EQ(station.row(1).substr(74), "RICEZ");
}

}  // namespace

TEST(TransmitterAutomatic, NoInterruptionLeavesABeaconTransmissionOn) {
    const char* line = "vvv vvv de ik1abc ik1abc test test";
    for (const Interruption& i : kInterruptions) {
        SCOPED_TRACE(i.name);
        StationRun station(beaconConfig());
        station.dir.write("DIDAH.BCN", std::string("1 minute\r\n") + line + "\r\n");
        // The beacon starts at 12:01:00, 10 s into the run; 3.5 s later the line is half sent.
        station.run(startAutomatic('n', 3) + "wait 13000\n" + i.keys + "wait 8000\n", "--start-time=12:00:50");
        const int64_t interruptedAt = (500 + 13000 + i.ms) * int64_t{1000};
        expectTransmissionEndsAfter(station, interruptedAt, line, i);
    }
}

TEST(TransmitterAutomatic, NoInterruptionLeavesAResponderReplyOn) {
    for (const Interruption& i : kInterruptions) {
        SCOPED_TRACE(i.name);
        StationRun station(beaconConfig());
        // KA at unit 20; the reply "  R R R   @" starts about 4 s into the run.
        station.dir.write("ka.cwe", "-200 60 -20 20 -20 60 -20 20 -20 60 -400\r\n");
        station.run(startAutomatic('1', 0) + "wait 4500\n" + i.keys + "wait 8000\n", "--signal=ka.cwe");
        const int64_t interruptedAt = (500 + 4500 + i.ms) * int64_t{1000};
        expectTransmissionEndsAfter(station, interruptedAt, "  R R R   @", i);
    }
}
