// The element-file format: how values are written, the order of the ring, and how files are read.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "recording/element_file.h"
#include "state/program_state.h"

using namespace didah;

TEST(ElementFileWriter, ValuesAreSignOrBlankDigitsBlank) {
    const std::pair<int16_t, const char*> cases[] = {
        {12, " 12 "}, {-5, "-5 "}, {1, " 1 "}, {-1, "-1 "}, {250, " 250 "},
        {32767, " 32767 "}, {-32768, "-32768 "},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(elementText(value), text) << value;
}

TEST(ElementFileWriter, ZerosAreNeverWrittenAndNothingSeparatesValues) {
    const std::vector<int16_t> values = {12, 0, -5, 36, 0};
    // Twelve, minus five and thirty-six make eleven characters.
    EXPECT_EQ(elementsText(values), " 12 -5  36 ");
    EXPECT_EQ(elementsText(std::vector<int16_t>{0, 0}), "");
}

class ElementLogOrder : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
};

TEST_F(ElementLogOrder, BeforeTheWrapTheSlotsFromZeroUpToTheIndex) {
    appendElement(-105);
    appendElement(20);
    appendElement(-20);
    appendElement(60);
    EXPECT_EQ(elementLogText(), "-105  20 -20  60 ");
}

TEST_F(ElementLogOrder, AfterTheWrapEverySlotOnceOldestFirst) {
    // Marks and spaces of changing lengths, so that an order mistake shows.
    const auto nth = [](int i) {
        const int length = i % 997 + 1;
        return static_cast<int16_t>(i % 2 == 1 ? length : -length);
    };
    // 10003 writes into 10001 slots: the first two are overwritten and the index stands at 2,
    // the slot of the oldest value kept.
    for (int i = 1; i <= 10003; ++i) appendElement(nth(i));
    ASSERT_EQ(logs.elementLogIndex, 2);

    std::string expected;
    for (int i = 3; i <= 10003; ++i) expected += elementText(nth(i));
    EXPECT_EQ(elementLogText(), expected);
}

TEST_F(ElementLogOrder, EmptySlotsOfTheRingAreSkipped) {
    logs.elementLog[10000] = 7;   // oldest after a wrap with the index at 10000
    logs.elementLog[0] = -8;
    logs.elementLog[5] = 9;
    logs.elementLogIndex = 10000;
    EXPECT_EQ(elementLogText(), " 7 -8  9 ");
}

// ---------------------------------------------------------------------------------------------

struct Read {
    std::vector<int16_t> values;
    std::optional<ElementReadStop> stop;
};

Read readText(const std::string& text, size_t room = 100) {
    std::vector<int16_t> out(room, 0);
    const ElementReadResult r = parseElements(text, out);
    out.resize(r.count);
    return {out, r.stop};
}

TEST(ElementFileReader, SeparatorsBetweenValues) {
    const std::pair<const char*, std::vector<int16_t>> cases[] = {
        {" 12 -5  36 ", {12, -5, 36}},                  // as the program writes it
        {"12,-5,36", {12, -5, 36}},                     // commas
        {"12 , -5 ,36", {12, -5, 36}},                  // blanks around commas
        {"12\r\n-5\r\n36\r\n", {12, -5, 36}},           // one value a line
        {"12\n-5\r36", {12, -5, 36}},                   // lone LF and CR
        {"  12 \r\n\r\n\r\n  -5", {12, -5}},            // empty lines between values
        {"12\t-5\t36", {12, -5, 36}},                   // tabs as blanks
        {"+7 -0 0", {7, 0, 0}},                         // a plus sign and zeros are numbers
        {"", {}},
        {"   \r\n  ", {}},                               // only blanks and line ends
        {" 12 -5 \x1a 36 ", {12, -5}},                  // Ctrl-Z ends a DOS text file
        {"12,", {12}},
    };
    for (const auto& [text, values] : cases) {
        const Read r = readText(text);
        EXPECT_EQ(r.values, values) << '"' << text << '"';
        EXPECT_FALSE(r.stop.has_value()) << '"' << text << '"';
    }
}

TEST(ElementFileReader, TheRoundTripOfTheWriter) {
    const std::vector<int16_t> values = {-32768, 32767, 1, -1, 250, -250, 999};
    EXPECT_EQ(readText(elementsText(values)).values, values);
}

TEST(ElementFileReader, StopsAtTextThatIsNotASixteenBitNumber) {
    using Kind = ElementReadStop::Kind;
    struct Case {
        const char* text;
        std::vector<int16_t> valuesBefore;
        Kind kind;
        size_t offset;
    };
    const Case cases[] = {
        {" 12 -5 abc 36 ", {12, -5}, Kind::NotANumber, 7},
        {" 12 1.5 36", {12}, Kind::NotANumber, 4},
        {" 12 5x 36", {12}, Kind::NotANumber, 4},
        {"- 5", {}, Kind::NotANumber, 0},
        {"12,,5", {12}, Kind::NotANumber, 3},            // an empty field between two commas
        {" 1 32768 2", {1}, Kind::OutOfRange, 3},
        {" 1 -32769 2", {1}, Kind::OutOfRange, 3},
        {" 1 99999999999999999999999 2", {1}, Kind::OutOfRange, 3},
    };
    for (const Case& c : cases) {
        const Read r = readText(c.text);
        EXPECT_EQ(r.values, c.valuesBefore) << c.text;
        ASSERT_TRUE(r.stop.has_value()) << c.text;
        EXPECT_EQ(r.stop->kind, c.kind) << c.text;
        EXPECT_EQ(r.stop->position, c.valuesBefore.size()) << c.text;
        EXPECT_EQ(r.stop->offset, c.offset) << c.text;
    }
}

TEST(ElementFileReader, ValuesAfterTheRoomAreNotRead) {
    const Read r = readText(" 1  2  3  4  5 ", 3);
    EXPECT_EQ(r.values, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_FALSE(r.stop.has_value());
}

TEST(ElementFileReader, TheStopMessageNamesPositionAndCharacter) {
    const Read bad = readText(" 12 -5 abc");
    ASSERT_TRUE(bad.stop);
    EXPECT_EQ(readStopMessage(*bad.stop), "LETTURA FERMATA: DATO NON NUMERICO IN POSIZIONE 2 (CARATTERE 8)");
    const Read big = readText("40000");
    ASSERT_TRUE(big.stop);
    EXPECT_EQ(readStopMessage(*big.stop), "LETTURA FERMATA: NUMERO FUORI LIMITE IN POSIZIONE 0 (CARATTERE 1)");
}
