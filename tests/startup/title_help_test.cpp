/*
 * Checks the press-any-key prompt, the title page and the help pages by the text on the screen and
 * the keys left in the queue. These functions take keys, so the tests queue them before the call,
 * and a key that inkey still returns afterwards was not taken. The help tests also set receiver
 * and trace state beforehand, to see that showHelp brings it back to its start.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "startup/startup.h"
#include "support/test_support.h"

namespace {

using platform::KeyName;

void press(char c) { platform::pressKey({KeyName::Char, static_cast<uint8_t>(c), 0}); }

std::string padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

TEST(PressAnyKey, PromptsAtTheCursorAndTakesOneKey) {
    testsupport::freshMachine();
    // Column 5 puts four blanks before the prompt. The row must still be 3 afterwards, as the
    // prompt ends without a new line.
    platform::locate(3, 5);
    press('a');
    press('b');
    didah::pressAnyKey();
    EXPECT_EQ(platform::screenRow(3),
              padded("    " " Premi un tasto per continuare - press any key to continue "));
    EXPECT_EQ(platform::cursorRow(), 3);
    EXPECT_EQ(platform::inkey(), "b");
}

TEST(ShowTitle, LayoutAndPromptAfterTheEnglishLines) {
    testsupport::freshMachine();
    // Text already on the screen, to show that the title clears it: row 1 must come out blank.
    platform::print("left over");
    press(' ');
    didah::showTitle();
    EXPECT_EQ(platform::screenRow(1), padded(""));
    EXPECT_EQ(platform::screenRow(2),
              padded(" DIDAH PROGRAMMA RICEZIONE/TRASMISSIONE MORSE vs 2.0 del 21 5 97 "));
    EXPECT_EQ(platform::screenRow(3), padded(std::string(70, '-')));
    EXPECT_EQ(platform::screenRow(4), padded(""));
    EXPECT_EQ(platform::screenRow(5), padded(" To test the program,"));
    EXPECT_EQ(platform::screenRow(6),
              padded(" select 5 (RX signals simulation) in the selection page, and when the"));
    EXPECT_EQ(platform::screenRow(7),
              padded("program is running press SHIFT+F2 to sincronize on the RX signals."));
    EXPECT_EQ(platform::screenRow(8), padded(""));
    EXPECT_EQ(platform::screenRow(9),
              padded(" Premi un tasto per continuare - press any key to continue "));
    EXPECT_EQ(platform::inkey(), "");
}

class ShowHelp : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        didah::rx.rxUnit = 24;
        didah::rx.filterCount = 2;  // as F3 might have left it
    }
};

// How many of the keys waiting the help took, and where it left the screen.
TEST_F(ShowHelp, BlankOnAPageLeavesTheOthersTurnThePage) {
    struct Case {
        std::string keys;
        size_t taken;
    };
    // Each page takes one key and a blank ends the help, so "a zz" uses two keys. "abcdzz" uses
    // four: the fourth key ends the help even when it is not a blank.
    for (const Case& c : {Case{" zz", 1}, Case{"a zz", 2}, Case{"ab zz", 3}, Case{"abc zz", 4},
                          Case{"abcdzz", 4}, Case{"abcd", 4}}) {
        // GoogleTest calls SetUp once for the whole test, so each further case needs its own call
        // to start from a fresh machine.
        SetUp();
        for (const char k : c.keys) press(k);
        didah::showHelp();
        std::string left;
        for (std::string k; !(k = platform::inkey()).empty();) left += k;
        // For "abcd" the start equals the length, which substr allows and answers with an empty
        // string.
        EXPECT_EQ(left, c.keys.substr(c.taken)) << c.keys;
    }
}

TEST_F(ShowHelp, LeavesAClearedGraphicsScreenWithTheReceiverRestarted) {
    platform::print("received text");
    didah::rx.charElements = "PL";
    didah::run.traceX = 300;
    press(' ');
    didah::showHelp();
    EXPECT_EQ(platform::screenMode(), platform::ScreenMode::Ega);
    EXPECT_EQ(platform::cursorRow(), 12);
    EXPECT_EQ(platform::cursorCol(), 1);
    EXPECT_EQ(didah::rx.filterCount, 6);
    EXPECT_EQ(didah::rx.charElements, "");
    EXPECT_EQ(didah::run.traceX, 0);
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(platform::screenRow(r), padded("")) << r;
}

TEST_F(ShowHelp, WithoutEgaThePagesUseTextAndCgaIsSetAgain) {
    platform::MachineConfig cga;
    cga.video = platform::VideoAdapter::Cga;
    // Replaces the EGA machine that SetUp made. The x then turns the first page and the blank
    // leaves the second.
    testsupport::freshMachine(cga);
    didah::run.egaMode = 0;
    platform::setScreenMode(platform::ScreenMode::Cga);
    press('x');
    press(' ');
    didah::showHelp();
    EXPECT_EQ(platform::screenMode(), platform::ScreenMode::Cga);
    EXPECT_EQ(platform::cursorRow(), 12);
}

}  // namespace
