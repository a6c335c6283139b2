// The receive tables and the decoder; the transmit table.
#include "morse/morse_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "morse/morse_groups.h"

namespace {

// The text starts as "left over", so a decodeElements that leaves it untouched or appends to it
// fails the comparison. The count is passed apart from the string because the two may disagree, as
// with a count of 10.
std::string decode(const std::string& elements, int count) {
    std::string text = "left over";
    didah::decodeElements(elements, count, text);
    return text;
}
std::string decode(const std::string& elements) {
    return decode(elements, static_cast<int>(elements.size()));
}

// P is a dot and L a dash, as "P" for E and "L" for T show. The text may be longer than one
// character: "LLLL" gives "CH".
struct DecodeCase {
    const char* elements;
    const char* text;
};

// The receive table is filled before each test. TEST_F cases on this fixture get no parameter, so
// they must not call GetParam().
class Decoder : public testing::TestWithParam<DecodeCase> {
protected:
    void SetUp() override { didah::fillMorseTable(); }
};

TEST_P(Decoder, ElementStringGivesText) {
    EXPECT_EQ(decode(GetParam().elements), GetParam().text) << GetParam().elements;
}

// Elements without a meaning come back in raw form, a space and then the elements themselves:
// "PPLLP" gives " PPLLP". Texts such as "\x97" are single bytes of the DOS character set.
INSTANTIATE_TEST_SUITE_P(
    Table, Decoder,
    testing::Values(
        // Short codes, four-element letters and their accented neighbours.
        DecodeCase{"P", "E"}, DecodeCase{"L", "T"}, DecodeCase{"PLL", "W"},
        DecodeCase{"LPL", "K"}, DecodeCase{"LLLL", "CH"}, DecodeCase{"PPLL", "\x97"},
        DecodeCase{"PLPL", "\x85"}, DecodeCase{"LLLP", "\x95"}, DecodeCase{"PPPP", "H"},
        DecodeCase{"LLPL", "Q"},
        // Five elements: ag and the accented letters before the groups, then the raw form.
        DecodeCase{"PLLLP", "ag"}, DecodeCase{"PPLPP", "\x8A"}, DecodeCase{"PLLPL", "\x8F"},
        DecodeCase{"PLPPL", "\x90"}, DecodeCase{"LPLPL", "%"}, DecodeCase{"PLPLP", "+"},
        DecodeCase{"PPPLP", "\x9C"}, DecodeCase{"PLPPP", "&"}, DecodeCase{"LPLLP", "("},
        DecodeCase{"PPPPP", "5"}, DecodeCase{"LLLLL", "0"}, DecodeCase{"LPPLP", "/"},
        DecodeCase{"PPLLP", " PPLLP"}, DecodeCase{"LLPLL", " LLPLL"},
        // Six elements.
        DecodeCase{"PPPLPL", "*"}, DecodeCase{"PLPPLP", "\""}, DecodeCase{"PPLPLP", "ur"},
        DecodeCase{"LPPPLP", "dr"}, DecodeCase{"PLPLPL", "."}, DecodeCase{"LPLPLP", ";"},
        DecodeCase{"LLLLLL", " LLLLLL"}, DecodeCase{"PPPPPP", " PPPPPP"},
        // Seven to nine elements: only the run-together CQ has a meaning.
        DecodeCase{"LPLPLLPL", "cq"}, DecodeCase{"PPPPPPP", " PPPPPPP"},
        DecodeCase{"LPLPLLPP", " LPLPLLPP"}, DecodeCase{"PPPPPPPPP", " PPPPPPPPP"}));

// The count decides before the string does: "PLPL" with a count of 10 gives " > ", though with its
// true count of 4 it reads "\x85".
TEST_F(Decoder, CountsTenAndZeroIgnoreTheElements) {
    EXPECT_EQ(decode(" > ", 10), " > ");
    EXPECT_EQ(decode("PLPL", 10), " > ");
    EXPECT_EQ(decode("", 0), "~");
    EXPECT_EQ(decode("LL", 2), "M");
}

// Goes through all 2 + 4 + 8 + 16 = 30 strings. A leading space would mean the raw form, that is,
// a string the table does not cover.
TEST_F(Decoder, EveryStringOfOneToFourElementsHasALetter) {
    for (int length = 1; length <= 4; ++length) {
        for (int bits = 0; bits < (1 << length); ++bits) {
            std::string elements;
            // The highest bit comes first: for length 3, the value 5 (binary 101) builds "LPL".
            for (int i = length - 1; i >= 0; --i) elements += (bits >> i & 1) ? 'L' : 'P';
            const std::string text = decode(elements);
            EXPECT_FALSE(text.empty()) << elements;
            EXPECT_NE(text[0], ' ') << elements;
        }
    }
}

TEST_F(Decoder, EveryTableEntryIsUniqueAndDecodesToItsText) {
    // One set serves all five lists, so an element string repeated in another list is caught too.
    // It keeps views, not copies, and relies on the table's strings staying in place until the
    // end.
    std::set<std::string_view> seen;
    auto check = [&](std::string_view elements, std::string_view text) {
        EXPECT_TRUE(seen.insert(elements).second) << elements << " twice";
        EXPECT_EQ(decode(std::string(elements)), text) << elements;
    };
    const auto& t = didah::morseTable;
    for (const auto& p : t.shortCodes) check(p.elements, p.text);
    for (const auto& p : t.fiveDotFirst) check(p.elements, p.text);
    for (const auto& p : t.fiveDashFirst) check(p.elements, p.text);
    for (const auto& p : t.sixDotFirst) check(p.elements, p.text);
    for (const auto& p : t.sixDashFirst) check(p.elements, p.text);
    // The sizes of the five lists, 40 entries in all. Whoever adds an entry must raise its list's
    // number here.
    EXPECT_EQ(seen.size(), 14u + 8 + 8 + 5 + 5);
}

// The fixture fills only the receive table, so the transmit table is filled here.
TEST_F(Decoder, TransmitTableRoundTripsThroughTheDecoder) {
    didah::fillTxCodes();
    // Every sendable letter, digit and sign of the table is read back as itself.
    const std::string sendable = "ABDEFGHIJKLMNOPRSTUVWXYZ0123456789%&'()*+,-./:;=?\"";
    for (char c : sendable) {
        const std::string& elements = didah::txCodes[static_cast<uint8_t>(c)];
        // An empty entry would decode as "~"; stopping here names the character that has no code
        // instead.
        ASSERT_FALSE(elements.empty()) << c;
        EXPECT_EQ(decode(elements), std::string(1, c)) << c << " " << elements;
    }
    // C and Q are not in the string above. The small letters are keys for run-together pairs, not
    // letters: 'c' must read back as "cq" and 'u' as "ur".
    EXPECT_EQ(decode(didah::txCodes['C']), "C");
    EXPECT_EQ(decode(didah::txCodes['Q']), "Q");
    EXPECT_EQ(decode(didah::txCodes[156]), "\x9C");
    EXPECT_EQ(decode(didah::txCodes['c']), "cq");
    EXPECT_EQ(decode(didah::txCodes['u']), "ur");
}

// Compares element strings only, so it needs neither the decoder nor its fixture.
TEST(TransmitTable, SpecialEntriesAndGaps) {
    didah::txCodes['x'] = "junk";  // filling starts from empty entries
    didah::fillTxCodes();
    EXPECT_EQ(didah::txCodes['c'], "LPLPLLPL");
    EXPECT_EQ(didah::txCodes['C'], "LPLP");
    EXPECT_EQ(didah::txCodes['x'], "");
    EXPECT_EQ(didah::txCodes['r'], "LLPLPLP");
    EXPECT_EQ(didah::txCodes['s'], "LLPLPPP");
    EXPECT_EQ(didah::txCodes[8], "PPPPPPPP");
    // These entries hold S, which is neither dot nor dash, so they have no part in the round trip
    // through the decoder.
    EXPECT_EQ(didah::txCodes[13], "S");
    EXPECT_EQ(didah::txCodes[' '], "SS");
    EXPECT_EQ(didah::txCodes['@'], "S");
    // 133, 138, 149 and 151 are 0x85, 0x8A, 0x95 and 0x97, which the decoder does give for
    // received elements: the two tables do not mirror each other.
    for (int code : {36, 60, 62, 133, 138, 149, 151, 255}) {
        EXPECT_EQ(didah::txCodes[static_cast<size_t>(code)], "") << code;
    }
    // Counting the whole table, 61 entries, also catches a code that was filled without being
    // named in any check above.
    int filled = 0;
    for (const auto& entry : didah::txCodes) filled += entry.empty() ? 0 : 1;
    // 8, 13, 32, 34, 37-47, 48-57, 58, 59, 61, 63, 64, 65-90, c r s u, 156.
    EXPECT_EQ(filled, 4 + 11 + 10 + 2 + 1 + 1 + 1 + 26 + 4 + 1);
}

}  // namespace
