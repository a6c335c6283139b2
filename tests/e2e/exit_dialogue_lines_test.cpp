// The exit dialogue opened in the middle of a dash, on each kind of interface: while it asks,
// the key is up, PTT off and TXD out of break on the serial port as on the parallel one (only
// the lines that power an interface or a modem keep their rest); carrying on puts PTT back and
// goes on with the next character, never with the rest of the one that was cut.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "transmitter/station_run.h"

using txtest::Level;
using txtest::PortWrite;
using txtest::StationConfigFile;
using txtest::StationRun;

namespace {

constexpr int64_t kMs = 1000;
// From the script below: F6 at 1200 ms, "t" typed at 1400 (its dash keyed from about 1500 to
// 1800: a character starts after a unit's gap), Esc at 1600, N and then another key to carry on
// at 2000 and 2100, "e" typed at 2400, F6 at 3000.
constexpr int64_t kEscUs = 1600 * kMs, kCarryOnUs = 2100 * kMs, kTypedEUs = 2400 * kMs;

std::string script(char mode, const std::string& answer = "key N\nwait 100\nkey n\n") {
    return txtest::startInMode(mode) + "key F6\nwait 200\ntype t\nwait 200\nkey Esc\nwait 400\n" + answer +
           "wait 300\ntype e\nwait 600\nkey F6\nwait 500\n";
}

// Every register's value as it stands at `us`.
std::map<std::string, int> valuesAt(const std::vector<PortWrite>& writes, int64_t us) {
    std::map<std::string, int> v;
    for (const PortWrite& w : writes)
        if (w.us <= us) v[w.reg] = w.value;
    return v;
}

std::string listed(const std::map<std::string, int>& v) {
    std::string out;
    for (const auto& [reg, value] : v) out += " " + reg + "=" + std::to_string(value);
    return out;
}

struct Interface {
    const char* name;
    char mode;
    std::string toneKeying;
    // The key down of the dash before Esc, then the lines while the dialogue asks and once the
    // operator carries on: MCR, LCR, LPT (SPK is 0 in both).
    std::map<std::string, int> keyed, asking, carryingOn;
};

const Interface kInterfaces[] = {
    // DTR off keys, RTS and pin 3 are PTT, TXD in break keys too.
    {"mode 1", '1', "0", {{"MCR", 0x02}, {"LCR", 0x40}, {"LPT", 0x02}},
     {{"MCR", 0x01}, {"LCR", 0x00}, {"LPT", 0x01}}, {{"MCR", 0x03}, {"LCR", 0x00}, {"LPT", 0x03}}},
    // RTS and DTR power the interface and never move: the key is on TXD and pin 2.
    {"mode 2", '2', "0", {{"MCR", 0x02}, {"LCR", 0x40}, {"LPT", 0x02}},
     {{"MCR", 0x02}, {"LCR", 0x00}, {"LPT", 0x01}}, {{"MCR", 0x02}, {"LCR", 0x00}, {"LPT", 0x03}}},
    // The BayCom modem: RTS is PTT, DTR off keys, TXD stays in break to feed the modem; pin 3 is
    // PTT and pin 2 stays up.
    {"BayCom, mode 6", '6', "0", {{"MCR", 0x02}, {"LCR", 0x40}, {"LPT", 0x03}},
     {{"MCR", 0x01}, {"LCR", 0x40}, {"LPT", 0x01}}, {{"MCR", 0x03}, {"LCR", 0x40}, {"LPT", 0x03}}},
    // Tone keying: the key lines rest, the tone is the Morse, TXD in break is a second PTT.
    {"tone keying", '1', "1", {{"MCR", 0x03}, {"LCR", 0x40}, {"LPT", 0x03}},
     {{"MCR", 0x01}, {"LCR", 0x00}, {"LPT", 0x01}}, {{"MCR", 0x03}, {"LCR", 0x40}, {"LPT", 0x03}}},
};

}  // namespace

TEST(ExitDialogueLines, EveryInterfaceIsOffTheAirWhileTheDialogueAsks) {
    for (const Interface& i : kInterfaces) {
        SCOPED_TRACE(i.name);
        StationConfigFile config;
        config.toneKeying = i.toneKeying;
        StationRun station(config);
        station.run(script(i.mode));
        const auto& w = station.writes;

        auto keyed = valuesAt(w, kEscUs - 1);
        const int keyedTone = keyed["SPK"];
        keyed.erase("SPK");
        EXPECT_EQ(keyed, i.keyed) << "the dash was being keyed:" << listed(keyed);
        EXPECT_EQ(keyedTone, 800) << "the sidetone (or the tone) of the dash";

        // The dialogue's first act, within a pass of the Esc; nothing moves while it asks.
        auto asking = valuesAt(w, kEscUs + 100);
        EXPECT_EQ(asking["SPK"], 0);
        asking.erase("SPK");
        EXPECT_EQ(asking, i.asking) << listed(asking);
        for (const PortWrite& x : w)
            EXPECT_FALSE(x.us > kEscUs + 100 && x.us < kCarryOnUs) << x.reg << " moved at " << x.us;

        auto carrying = valuesAt(w, kCarryOnUs + 100);
        EXPECT_EQ(carrying["SPK"], 0);
        carrying.erase("SPK");
        EXPECT_EQ(carrying, i.carryingOn) << listed(carrying);
        // The rest of the "t" is never keyed: the key stays up, and the tone silent, until the
        // "e" typed next is sent from its start.
        for (const PortWrite& x : w) {
            if (x.us <= kCarryOnUs + 100 || x.us >= kTypedEUs) continue;
            EXPECT_NE(x.reg, "SPK") << "a tone at " << x.us;
            EXPECT_EQ(x.value, carrying[x.reg]) << x.reg << " moved at " << x.us;
        }
    }
}

TEST(ExitDialogueLines, CarryingOnSendsTheNextCharacterWholeAndLogsTheDashAsFarAsItWent) {
    StationRun station;
    // The second question answered, then the run saves its elements with a second Esc.
    station.run(script('1') + "key Esc\nwait 100\nkey S\nwait 100\ntype cut\nkey Enter\nwait 100\nkey n\nwait 200\n");
    // The "e" typed after carrying on: one dot of 20 counting passes and the pass after them.
    const auto key = txtest::levelsBetween(station.writes, "LPT", 0x01, kCarryOnUs + 100, kTypedEUs + 600 * kMs);
    ASSERT_EQ(key.size(), 2u) << station.dir.read("ports.log");
    EXPECT_EQ(key[1].us - key[0].us, txtest::unitsUs(1, 20));

    // Ticks of 5 ms: the dash ran for 100 ms of its 300 before the Esc; the element log shows it
    // as a mark of that length, then the gap to the "e" and the dot.
    const std::string elements = station.dir.read("cut.CWE");
    std::vector<int> values;
    std::istringstream in(elements);
    for (int v; in >> v;) values.push_back(v);
    ASSERT_GE(values.size(), 3u) << elements;
    const int cut = values[values.size() - 3];
    EXPECT_GT(cut, 15) << elements;
    EXPECT_LT(cut, 25) << "the dash is logged as far as it was keyed: " << elements;
    EXPECT_LT(values[values.size() - 2], 0) << elements;
    EXPECT_EQ(values.back(), 20) << "the dot of the \"e\"" << elements;
}

TEST(ExitDialogueLines, LeavingFromTheDialogueEndsWithTheLinesReleased) {
    StationRun station;
    station.run(script('1', "key N\nwait 100\nkey s\n"));
    const auto all = txtest::parsePortLog(station.dir.read("ports.log"));
    auto end = valuesAt(all, INT64_MAX);
    EXPECT_EQ(end["MCR"], 0x01);
    EXPECT_EQ(end["LCR"], 0x00);
    EXPECT_EQ(end["LPT"], 0x01);
    EXPECT_EQ(end["SPK"], 0);
    for (const PortWrite& x : all) EXPECT_LT(x.us, kCarryOnUs + 100) << "written after leaving: " << x.reg;
}
