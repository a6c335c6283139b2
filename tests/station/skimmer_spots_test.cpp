// The skimmer's spots: the call-sign form and the ITU series, the calls a signal's words make
// spots of, and the DX cluster's line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "station/skimmer/call_finder.h"
#include "station/skimmer/call_signs.h"
#include "station/skimmer/spot_line.h"

namespace {

TEST(SkimmerCallSigns, FormAndSeries) {
    struct Case {
        const char* word;
        bool call;
    };
    const Case cases[] = {
        {"K1ABC", true},  {"W1AW", true},   {"9A1AA", true},   {"2E0XYZ", true}, {"3DA0RU", true},
        {"A61AB", true},  {"VP2EXX", true}, {"DL/K1ABC", true}, {"K1ABC/P", true}, {"K1ABC/QRP", true},
        {"JA1XYZ", true}, {"4X4AB", true},  {"E78EU", true},   {"M0A", true},
        // Words of a QSO, reports and numbers.
        {"CQ", false}, {"TEST", false}, {"DE", false}, {"5NN", false}, {"599", false}, {"73", false},
        {"TU", false}, {"QRZ", false}, {"K", false}, {"K1", false},
        // Series no country has: Q is the Q code's, 1 and 0 nobody's, E9, 4N, Z5 unallocated.
        {"QA1ABC", false}, {"1A0KM", false}, {"0K1AB", false}, {"E91AB", false}, {"4N1AB", false},
        {"Z51AB", false},
        // The form: a figure after the prefix, a suffix of one to four ending in a letter.
        {"ABCD1E", false}, {"K1ABCDE", false}, {"K12", false}, {"K1ABC/", false}, {"DL/K1ABC/P", false},
        {"K1A*C", false}, {"k1abc", false}, {"QQ/K1ABC", false},
    };
    for (const Case& c : cases) EXPECT_EQ(didah::isCallSign(c.word), c.call) << c.word;
    EXPECT_EQ(didah::homeCall("DL/K1ABC"), "K1ABC");
    EXPECT_EQ(didah::homeCall("K1ABC/P"), "K1ABC");
}

// A signal's words in order, "|" for a pause; the calls spotted, "CQ:" or "DE:" before each.
std::vector<std::string> spotsOf(const std::vector<std::string>& words, const std::string& own = "",
                                 bool weak = false, bool nearNoise = false) {
    didah::CallFinder finder(own);
    finder.setWeak(weak, nearNoise);
    std::vector<std::string> out;
    double t = 0;
    for (const std::string& w : words) {
        t += 1;
        std::optional<didah::CallFinder::Found> f = w == "|" ? finder.pause(t) : finder.word(w, t);
        if (f) out.push_back((f->cq ? "CQ:" : "DE:") + f->call);
    }
    if (auto f = finder.pause(t + 1)) out.push_back((f->cq ? "CQ:" : "DE:") + f->call);
    return out;
}

TEST(SkimmerCallFinder, PrecisionFirst) {
    using V = std::vector<std::string>;
    // Heard twice as the sender's.
    EXPECT_EQ(spotsOf({"CQ", "TEST", "K1ABC", "K1ABC", "TEST"}), V{"CQ:K1ABC"});
    EXPECT_EQ(spotsOf({"TU", "K1ABC", "|", "5NN", "K1ABC"}), V{"DE:K1ABC"});
    // Once, in a CQ clean on both sides.
    EXPECT_EQ(spotsOf({"CQ", "DE", "K1ABC", "K"}), V{"CQ:K1ABC"});
    EXPECT_EQ(spotsOf({"CQ", "TEST", "K1ABC", "TEST"}), V{"CQ:K1ABC"});
    // Once without the CQ closed, or once anywhere else: not enough.
    EXPECT_EQ(spotsOf({"CQ", "DE", "K1ABC", "E*T"}), V{});
    EXPECT_EQ(spotsOf({"CQ", "DE", "K1ABC", "|"}), V{});
    EXPECT_EQ(spotsOf({"K1ABC", "5NN", "TU"}), V{});
    // A damaged word is no call, twice or not.
    EXPECT_EQ(spotsOf({"CQ", "K1A*C", "K1A*C", "TEST"}), V{});
    // The station called (before DE) is not the one sending.
    EXPECT_EQ(spotsOf({"K1ABC", "DE", "W2XYZ", "K1ABC", "DE", "W2XYZ", "K"}), V{"DE:W2XYZ"});
    // Two different busts of one call make no spot.
    EXPECT_EQ(spotsOf({"TEST", "K1ABD", "K1ABC", "TEST", "K1ABE"}), V{});
    // The skimmer's own call is never spotted.
    EXPECT_EQ(spotsOf({"CQ", "DE", "I0OWN", "I0OWN", "K"}, "I0OWN"), V{});
    // A call broken in a fade (U heard as A) as often as the call itself, after it was spotted:
    // the bust is not spotted; calls that only look alike at more than a character are.
    EXPECT_EQ(spotsOf({"CQ", "UT8YY", "UT8YY", "TEST", "|", "CQ", "UT8YY", "AT8YY", "TEST", "|", "CQ", "AT8YY",
                       "UT8YY", "TEST", "|", "CQ", "AT8YY", "AT8YY", "TEST"}),
              V{"CQ:UT8YY"});
    EXPECT_EQ(spotsOf({"TU", "K1ABC", "K1ABC", "|", "TU", "K2ABD", "K2ABD"}), (V{"DE:K1ABC", "DE:K2ABD"}));
    // A call picked out of a fade's debris (no word of a QSO beside it) counts half: twice so is
    // not enough, once beside a CQ's words and twice among debris is.
    EXPECT_EQ(spotsOf({"AETTT", "LY2U", "TE", "|", "EEOF", "LY2U", "TTE"}), V{});
    EXPECT_EQ(spotsOf({"AETTT", "LY2F", "TE", "|", "EEOF", "LY2F", "TTE", "|", "CQ", "LY2F", "EE"}), V{"CQ:LY2F"});
    EXPECT_EQ(spotsOf({"TU", "K1ABC", "|", "ENN", "K1ABC"}), V{"DE:K1ABC"});
    // Spotted once, however often it is heard again soon after.
    EXPECT_EQ(spotsOf({"CQ", "TEST", "K1ABC", "K1ABC", "TEST", "CQ", "TEST", "K1ABC", "K1ABC"}), V{"CQ:K1ABC"});
}

// A signal near the noise misreads a call the same way twice often enough: it needs a third
// hearing, and a clean CQ alone is not enough.
TEST(SkimmerCallFinder, AWeakSignalNeedsAThirdHearing) {
    using V = std::vector<std::string>;
    EXPECT_EQ(spotsOf({"CQ", "TEST", "YL1J", "TEST", "|", "CQ", "TEST", "YL1J", "EE"}, "", true), V{});
    EXPECT_EQ(spotsOf({"CQ", "DE", "K1ABC", "K"}, "", true), V{});
    EXPECT_EQ(spotsOf({"CQ", "TEST", "K1ABC", "K1ABC", "TEST"}, "", true), V{});
    EXPECT_EQ(spotsOf({"CQ", "TEST", "K1ABC", "K1ABC", "TEST", "|", "CQ", "K1ABC", "K"}, "", true), V{"CQ:K1ABC"});
    // The same words from a signal well over the noise.
    EXPECT_EQ(spotsOf({"CQ", "TEST", "YL1J", "TEST", "|", "CQ", "TEST", "YL1J", "EE"}), V{"CQ:YL1J"});
}

// Near the noise (0 dB) the readings of one call disagree: what such signals gave, and what
// each spotted before. A call cut short by a gap heard long, with a fragment after it, three
// times; a call read as often as another a character off it. A clean call is still spotted.
TEST(SkimmerCallFinder, NearTheNoiseReadingsThatDisagreeAreNoSpot) {
    using V = std::vector<std::string>;
    EXPECT_EQ(spotsOf({"CQ", "WA1T", "U", "|", "CQ", "WA1T", "U", "|", "CQ", "WA1T", "U", "WA1TV", "T"}, "", false,
                      true),
              V{});
    EXPECT_EQ(spotsOf({"CQ", "TEST", "AS0UT", "AA0HT", "TEST", "|", "CQ", "TEST", "AA0UT", "AS0UT", "TEST", "|",
                       "CQ",  "TEST", "AS0UT", "TA0UT", "TEST", "|", "CQ", "TEST", "AA0UT", "AA0UT", "TEST"},
                      "", false, true),
              V{});
    EXPECT_EQ(spotsOf({"CQ", "TEST", "K1ABC", "K1ABC", "TEST", "|", "CQ", "K1ABC", "K"}, "", false, true),
              V{"CQ:K1ABC"});
}

TEST(SkimmerCallFinder, CallsACharacterApart) {
    struct Case {
        const char *a, *b;
        bool alike;
    };
    for (const Case c : {Case{"UT8YY", "AT8YY", true}, Case{"K1ABC", "K1AB", true}, Case{"K1ABC", "1ABC", true},
                         Case{"DL5XYZ", "DL5XY", true}, Case{"K1AB", "K1ABC", true}, Case{"K1ABC", "K1ABC", false},
                         Case{"K1ABC", "K2ABD", false}, Case{"K1ABC", "K1A", false}, Case{"K1ABC", "K1ACB", false},
                         Case{"W1AW", "W1AWXY", false},
                         // Their dots and dashes one apart: F (..-.) parted as E N, X (-..-) as N T
                         // with a dot lost, the seven dots of H S as the six of 5 E.
                         Case{"ES4DFP", "ES4DENP", true}, Case{"AA1GX", "AA1GNT", true}, Case{"OH2HS", "OH25E", true},
                         Case{"G4AAA", "F6BBB", false}})
        EXPECT_EQ(didah::lookAlike(c.a, c.b), c.alike) << c.a << " " << c.b;
}

TEST(SkimmerCallFinder, MemoryAndRespot) {
    didah::CallFinder finder;
    // A first hearing long forgotten does not pair with a second one.
    EXPECT_FALSE(finder.word("K1ABC", 1));
    EXPECT_FALSE(finder.word("5NN", 2));
    EXPECT_FALSE(finder.word("K1ABC", 3 + didah::CallFinder::memorySeconds));
    EXPECT_FALSE(finder.word("5NN", 4 + didah::CallFinder::memorySeconds));
    const double t = 5 + didah::CallFinder::memorySeconds;
    const auto spot = finder.word("K1ABC", t);
    EXPECT_FALSE(spot);
    const auto now = finder.word("TU", t + 1);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->call, "K1ABC");
    // Ten minutes on, a station still there is spotted again.
    const double later = t + didah::CallFinder::respotSeconds + 10;
    finder.word("K1ABC", later);
    finder.word("K1ABC", later + 1);
    const auto again = finder.word("TU", later + 2);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->call, "K1ABC");
}

TEST(SkimmerSpotLine, TheClusterColumns) {
    didah::Spot s{"MYCALL", 14025.5, "K1ABC", 12, 24, "CQ", 12 * 3600 + 34 * 60 + 59};
    EXPECT_EQ(didah::spotLine(s), "DX de MYCALL-#:  14025.5  K1ABC        CW 12 dB 24 WPM CQ      1234Z");
    // Shorter and longer fields keep the columns; the frequency ends at 24 whatever its length.
    s = {"I0ABC", 7024.94, "DL/K1ABC/P", -3, 8, "DE", 5 * 60};
    EXPECT_EQ(didah::spotLine(s), "DX de I0ABC-#:    7024.9  DL/K1ABC/P   CW -3 dB 8 WPM DE       0005Z");
    // Fields too long for their columns push the rest on, a blank apart at least.
    s = {"VP2E/I0ABCD", 144050.0, "3DA0ABCD/QRP", 40, 50, "BEACON", 86399};
    EXPECT_EQ(didah::spotLine(s), "DX de VP2E/I0ABCD-#: 144050.0 3DA0ABCD/QRP CW 40 dB 50 WPM BEACON 2359Z");
}

}  // namespace
