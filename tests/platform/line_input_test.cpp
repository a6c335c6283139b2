// The integer line input: which replies are one integer, what a refusal shows, and that a
// refusal asks again with the line input's own prompt only.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/test_support.h"

namespace {

// Feeds typed replies to platform::inputInteger and reads the outcome off the text screen. A test
// queues whole lines of keys first and then makes the call, which takes them one after another
// until a reply is accepted. A reply that may be refused therefore needs an acceptable one queued
// behind it. The rows afterwards hold the prompt, the echoed reply and any refusal text, so the
// row numbers in the checks depend on starting at row 1.
class LineInput : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Text);
        platform::locate(1, 1);
    }
    static void typeLine(const std::string& text) {
        for (char c : text) platform::pressKey({platform::KeyName::Char, static_cast<uint8_t>(c), 0});
        platform::pressKey({platform::KeyName::Enter, 0, 0});
    }
    // Cuts the padding blanks, so a row can be compared with plain text and a blank row gives "".
    static std::string row(int r) {
        std::string s = platform::screenRow(r);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};

TEST_F(LineInput, OnlyOneIntegerInRangeIsTaken) {
    struct Case {
        const char* reply;
        bool taken;
        int value;
        bool overflow;
    };
    const Case cases[] = {
        {"12", true, 12, false},       {"  -5 ", true, -5, false},   {"+7", true, 7, false},
        {"-32768", true, -32768, false}, {"32767", true, 32767, false},
        // Enter alone, or blanks only, is no integer: never a unit of 0.
        {"", false, 0, false},         {"   ", false, 0, false},
        {"1 2", false, 0, false},      {"-", false, 0, false},       {"12a", false, 0, false},
        {"32768", false, 0, true},     {"-99999999", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("reply \"") + c.reply + "\"");
        // gtest runs SetUp once for the whole test, not for each table entry. An accepted reply
        // leaves "99" unread, so the machine must be reset before the next reply.
        SetUp();
        typeLine(c.reply);
        typeLine("99");  // taken when the reply is refused
        const int16_t value = platform::inputInteger("N");
        EXPECT_EQ(value, c.taken ? c.value : 99);
        // For "" and for blanks alone the expected row is "N?", since row() also drops the blank
        // after the prompt.
        std::string shown = std::string("N? ") + c.reply;
        while (shown.back() == ' ') shown.pop_back();
        EXPECT_EQ(row(1), shown);
        if (c.taken) {
            EXPECT_EQ(row(2), "");
        } else if (c.overflow) {
            // The extra "Overflow" line pushes the new prompt down to row 4; a plain refusal has
            // it on row 3.
            EXPECT_EQ(row(2), "Overflow");
            EXPECT_EQ(row(3), "Redo from start");
            EXPECT_EQ(row(4), "N? 99");
        } else {
            EXPECT_EQ(row(2), "Redo from start");
            EXPECT_EQ(row(3), "N? 99");
        }
    }
}

TEST_F(LineInput, TextPrintedBeforeTheEntryIsNotShownAgainAfterARefusal) {
    platform::print("Seleziona tipo ");
    typeLine("");
    typeLine("x");
    typeLine("3");
    EXPECT_EQ(platform::inputInteger(""), 3);
    EXPECT_EQ(row(1), "Seleziona tipo ?");
    EXPECT_EQ(row(2), "Redo from start");
    EXPECT_EQ(row(3), "? x");
    EXPECT_EQ(row(4), "Redo from start");
    EXPECT_EQ(row(5), "? 3");
    // Enter after the accepted "3" on row 5 leaves the cursor at the start of the next row.
    EXPECT_EQ(platform::cursorRow(), 6);
    EXPECT_EQ(platform::cursorCol(), 1);
}

}  // namespace
