// Keying "paris" at transmit unit 12 on every interface, and the 1750 Hz burst, as the port
// log of a scripted run shows them.
#include <gtest/gtest.h>

#include <string>

#include "transmitter/station_run.h"

using txtest::Level;
using txtest::StationConfigFile;
using txtest::StationRun;

namespace {

// F6, then F2 while transmitting to enter the unit 12, then "paris@" typed at once.
const std::string kParisScript = "key F6\nwait 50\nkey F2\ntype 12\nkey Enter\ntype paris@\nwait 6000\n";

struct Window {
    int64_t on = -1, off = -1;
};

// When push-to-talk went on and off on a line (bit 1 of the register).
Window pttWindow(const std::vector<txtest::PortWrite>& writes, const std::string& reg) {
    Window w;
    for (const Level& l : txtest::levels(writes, reg, 0x02)) {
        if (l.value == 0x02 && w.on < 0) w.on = l.us;
        if (l.value == 0 && w.on >= 0 && w.off < 0) w.off = l.us;
    }
    return w;
}

// The levels a line changes to while push-to-talk is on (after the switch that set it).
std::vector<int> valuesDuring(const std::vector<txtest::PortWrite>& writes, const std::string& reg,
                              int mask, Window w) {
    std::vector<int> out;
    for (const Level& l : txtest::levelsBetween(writes, reg, mask, w.on + 1, w.off)) out.push_back(l.value);
    return out;
}

// S ends with a dot; after it come its gap slot, the two end slots, the pass that ends the
// character, and the switch at the start of the pass that fetches the "@".
constexpr int64_t kTailAfterSUs = txtest::unitsUs(3, 12) + txtest::kShortPassUs - 225;

}  // namespace

TEST(TransmitterKeying, StandardInterfaceKeysTxdDtrAndPin2WithPttOnRtsAndPin3) {
    StationRun station;
    station.run(txtest::startInMode('1') + kParisScript);
    const auto expected = txtest::parisRunsUs(12);
    const auto& w = station.writes;
    const Window lpt = pttWindow(w, "LPT"), rts = pttWindow(w, "MCR");
    ASSERT_GE(lpt.on, 0);
    ASSERT_GE(lpt.off, 0);
    // Key down: pin 2 low, DTR off, TXD at break; the sidetone sounds with the key.
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(w, "LPT", 0x01), 0), expected);
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(w, "MCR", 0x01), 0, lpt.on), expected);
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(w, "LCR", 0x40), 0x40), expected);
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(w, "SPK"), 800), expected);

    EXPECT_EQ(rts.on, lpt.on);
    EXPECT_EQ(rts.off, lpt.off);
    const auto keyDowns = txtest::timesOf(txtest::levels(w, "LPT", 0x01), 0);
    const auto keyUps = txtest::timesOf(txtest::levels(w, "LPT", 0x01), 1);
    ASSERT_FALSE(keyDowns.empty());
    EXPECT_LT(lpt.on, keyDowns.front());
    EXPECT_EQ(lpt.off - keyUps.back(), kTailAfterSUs);
    // Receiving again: every keying line up, the speaker silent.
    EXPECT_EQ(txtest::levels(w, "LPT").back().value, 0x01);
    EXPECT_EQ(txtest::levels(w, "SPK").back().value, 0);
    EXPECT_EQ(station.keyedEcho(), "PARIS@█");
    EXPECT_EQ(station.row(12), "PARIS@");
    EXPECT_EQ(station.row(1).substr(74), "RICEZ");
}

TEST(TransmitterKeying, ParisAtUnit12KeysUnitsOf60Point5Ms) {
    StationRun station;
    station.run(txtest::startInMode('1') + kParisScript);
    // Units of each mark and gap of "paris"; between characters the short pass that starts
    // the next one (0.5 ms) comes on top.
    const int units[] = {1, -1, 3, -1, 3, -1, 1, -4,  1, -1, 3, -4,  1, -1, 3, -1, 1, -4,
                         1, -1, 1, -4,  1, -1, 1, -1, 1};
    std::vector<int64_t> expected;
    for (int u : units) expected.push_back(u > 0 ? u * 60'500 : u * 60'500 - (u == -4 ? 500 : 0));
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(station.writes, "LPT", 0x01), 0), expected);
    // The whole word, first mark to last key-up: 47 units (this keyer's character gap is 4
    // units) of 12 ticks of 5 ms and a short pass each, and the four passes starting a character.
    const auto key = txtest::levels(station.writes, "LPT", 0x01);
    const auto downs = txtest::timesOf(key, 0), ups = txtest::timesOf(key, 1);
    ASSERT_FALSE(downs.empty());
    EXPECT_EQ(ups.back() - downs.front(), 47 * 60'500 + 4 * 500);
}

TEST(TransmitterKeying, EveryModeHoldsTheKeyUpAndPttOffFromTheFirstWriteToTheFirstTransmission) {
    struct Case {
        char mode;
        std::vector<int> mcr, lcr;  // register values before the first transmission
    };
    const Case cases[] = {
        // Start-up's DTR on, RTS off; TXD is never put in break while receiving.
        {'1', {0x01}, {}}, {'3', {0x01}, {}}, {'4', {0x01}, {}}, {'5', {0x01}, {}},
        // Mode 2 then powers the interface (its key is on TXD and pin 2).
        {'2', {0x01, 0x02}, {}},
        // The BayCom modem's receive state is start-up's own value, with TXD at break.
        {'6', {0x01}, {0x40}}, {'7', {0x01}, {0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("mode ") + c.mode);
        StationRun station;
        station.run(txtest::startInMode(c.mode) + "wait 2000\nkey F6\ntype e@\nwait 2000\n");
        const auto& w = station.writes;
        const Window ptt = pttWindow(w, "LPT");
        ASSERT_GT(ptt.on, 0);
        auto before = [&](const std::string& reg) {
            std::vector<int> v;
            for (const Level& l : txtest::levelsBetween(w, reg, 0xFF, 0, ptt.on)) v.push_back(l.value);
            return v;
        };
        EXPECT_EQ(before("MCR"), c.mcr);
        EXPECT_EQ(before("LCR"), c.lcr);
        // Pin 2 high (key up) and pin 3 low (PTT off) from the first write.
        EXPECT_EQ(before("LPT"), std::vector<int>{0x01});
        ASSERT_FALSE(w.empty());
        EXPECT_EQ(w.front().reg, "MCR");
        EXPECT_EQ(w.front().value, 0x01);
    }
}

TEST(TransmitterKeying, InMode2TheModemControlRegisterKeepsPoweringTheInterface) {
    StationRun station;
    station.run(txtest::startInMode('2') + kParisScript);
    const auto expected = txtest::parisRunsUs(12);
    const auto& w = station.writes;
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(w, "LPT", 0x01), 0), expected);
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(w, "LCR", 0x40), 0x40), expected);
    // Start-up's key-up 0x01, then the mode's RTS on / DTR off, never changed.
    const auto mcr = txtest::levels(w, "MCR");
    ASSERT_EQ(mcr.size(), 2u);
    EXPECT_EQ(mcr[1].value, 0x02);
    const Window ptt = pttWindow(w, "LPT");
    EXPECT_GT(ptt.on, 0);
    EXPECT_GT(ptt.off, ptt.on);
}

TEST(TransmitterKeying, BayComModemIsKeyedWithRtsAndDtrAndGoesBackToItsReceiveState) {
    StationRun station;
    station.run(txtest::startInMode('7') + kParisScript);
    const auto expected = txtest::parisRunsUs(12);
    const auto& w = station.writes;
    const auto mcr = txtest::levels(w, "MCR");
    EXPECT_EQ(txtest::keyedRuns(mcr, 0x02), expected);
    // Between the marks 0x03; before the transmission and after it 0x01.
    const Window ptt = pttWindow(w, "LPT");
    ASSERT_GT(ptt.off, ptt.on);
    const auto during = valuesDuring(w, "MCR", 0xFF, ptt);
    for (int v : during) EXPECT_TRUE(v == 0x02 || v == 0x03) << v;
    EXPECT_EQ(mcr.back().value, 0x01);
    const auto before = txtest::levelsBetween(w, "MCR", 0xFF, 0, ptt.on);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back().value, 0x01);
    // TXD stays at break while transmitting and is at break again when receiving.
    EXPECT_EQ(valuesDuring(w, "LCR", 0xFF, ptt), std::vector<int>{});
    EXPECT_EQ(txtest::levels(w, "LCR").back().value, 0x40);
    const auto lcrBefore = txtest::levelsBetween(w, "LCR", 0xFF, 0, ptt.on);
    ASSERT_FALSE(lcrBefore.empty());
    EXPECT_EQ(lcrBefore.back().value, 0x40);
    // The parallel port is not keyed.
    EXPECT_TRUE(valuesDuring(w, "LPT", 0x01, ptt).empty());
}

TEST(TransmitterKeying, ToneKeyingSendsTheMorseOnlyAsTheSidetoneWithTxdAsSecondPtt) {
    StationConfigFile config;
    config.toneKeying = "1";
    StationRun station(config);
    station.run(txtest::startInMode('1') + kParisScript);
    const auto& w = station.writes;
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(w, "SPK"), 800), txtest::parisRunsUs(12));
    const Window ptt = pttWindow(w, "LPT");
    ASSERT_GT(ptt.off, ptt.on);
    // TXD goes to break with PTT and back with it; the key lines do not move meanwhile.
    const Window txd = [&] {
        Window t;
        for (const Level& l : txtest::levels(w, "LCR", 0x40)) {
            if (l.value == 0x40 && t.on < 0) t.on = l.us;
            if (l.value == 0 && t.on >= 0) t.off = l.us;
        }
        return t;
    }();
    EXPECT_EQ(txd.on, ptt.on);
    EXPECT_EQ(txd.off, ptt.off);
    EXPECT_TRUE(valuesDuring(w, "LPT", 0x01, ptt).empty());
    EXPECT_TRUE(valuesDuring(w, "MCR", 0x01, ptt).empty());
}

TEST(TransmitterKeying, WithoutSidetoneTheSpeakerStaysSilentWhileKeying) {
    StationConfigFile config;
    config.sidetone = "0";
    StationRun station(config);
    station.run(txtest::startInMode('1') + kParisScript);
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(station.writes, "LPT", 0x01), 0), txtest::parisRunsUs(12));
    EXPECT_TRUE(txtest::levels(station.writes, "SPK").empty());
}

TEST(TransmitterKeying, AnAccidentalEnterAtTheTransmitUnitEntryKeepsTheUnitAsked) {
    StationRun station;
    // Enter alone first: refused, and the 12 typed after it is the unit.
    station.run(txtest::startInMode('1') +
                "key F6\nwait 50\nkey F2\nkey Enter\ntype 12\nkey Enter\ntype paris@\nwait 6000\n");
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(station.writes, "LPT", 0x01), 0), txtest::parisRunsUs(12));
    EXPECT_EQ(station.row(2), "Redo from start");
    EXPECT_EQ(station.row(3), "? 12");
}

TEST(TransmitterKeying, F9AndF10SetTheTransmitUnitWithTheReceiveUnit) {
    StationRun station;
    // From 20: eight presses of F9 give 12, then the transmission.
    station.run(txtest::startInMode('1') + "key F9 F9 F9 F9 F9 F9 F9 F9 F10 F9\nwait 100\nkey F6\ntype paris@\nwait 6000\n");
    EXPECT_EQ(txtest::keyedRuns(txtest::levels(station.writes, "LPT", 0x01), 0), txtest::parisRunsUs(12));
    EXPECT_EQ(station.row(1).substr(0, 11), " L.U.RIC 12");
}

TEST(TransmitterBurst, ShiftF6Sounds1750HzForTwoSeconds) {
    struct Case {
        char mode;
        const char* toneKeying;
        std::vector<int> mcrDuring, lcrDuring;  // values written during the burst
    };
    const Case cases[] = {
        // The standard interface gets no PTT from the burst.
        {'1', "0", {}, {}},
        // BayCom: RTS and DTR on, then the receive state again.
        {'7', "0", {0x03, 0x01}, {}},
        // Tone keying: TXD at break during the burst.
        {'1', "1", {}, {0x40, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.mode) + c.toneKeying);
        StationConfigFile config;
        config.toneKeying = c.toneKeying;
        StationRun station(config);
        station.run(txtest::startInMode(c.mode) + "key Shift+F6\nwait 3000\n");
        const auto speaker = txtest::levels(station.writes, "SPK");
        ASSERT_EQ(speaker.size(), 2u);
        EXPECT_EQ(speaker[0].value, 1750);
        EXPECT_EQ(speaker[1].value, 0);
        EXPECT_EQ(speaker[1].us - speaker[0].us, 2'000'000);
        auto during = [&](const std::string& reg) {
            std::vector<int> v;
            for (const Level& l : txtest::levelsBetween(station.writes, reg, 0xFF, speaker[0].us, speaker[1].us + 1)) {
                v.push_back(l.value);
            }
            return v;
        };
        EXPECT_EQ(during("MCR"), c.mcrDuring);
        EXPECT_EQ(during("LCR"), c.lcrDuring);
        EXPECT_TRUE(during("LPT").empty());
    }
}

TEST(TransmitterBurst, TheSidetoneIs800HzAgainAfterTheBurst) {
    StationRun station;
    station.run(txtest::startInMode('1') + "key Shift+F6\nwait 2500\nkey F6\ntype e@\nwait 1000\n");
    const auto speaker = txtest::levels(station.writes, "SPK");
    ASSERT_EQ(speaker.size(), 4u);
    EXPECT_EQ(speaker[2].value, 800);
    EXPECT_EQ(speaker[3].us - speaker[2].us, txtest::unitsUs(1, 20));
}
