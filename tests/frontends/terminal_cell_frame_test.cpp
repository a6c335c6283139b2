// What the terminal shows of the machine's screen: characters in code page 437, colours in the
// terminal's order, and the trace of the graphics screen in row 2.
#include <gtest/gtest.h>

#include "frontends/terminal/cell_frame.h"
#include "platform/display/video_memory.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "support/test_support.h"

using terminal::captureFrame;
using terminal::TermFrame;

TEST(TerminalFrame, TextKeepsItsCharactersAndColours) {
    testsupport::freshMachine();
    platform::setScreenMode(platform::ScreenMode::Ega);
    platform::locate(12, 1);
    platform::setColour(2);
    platform::print("cq");
    platform::setColour(4);
    platform::print("\x85\x8A\xDB");  // à è █ in code page 437
    platform::setColour(15);
    platform::locate(1, 75);
    platform::print("RICEZ");
    const TermFrame f = captureFrame();
    EXPECT_EQ(f.at(12, 1).ch, U'c');
    EXPECT_EQ(f.at(12, 1).fg, 2);  // green is green in both orders
    EXPECT_EQ(f.at(12, 3).ch, U'à');
    EXPECT_EQ(f.at(12, 4).ch, U'è');
    EXPECT_EQ(f.at(12, 5).ch, U'█');
    EXPECT_EQ(f.at(12, 3).fg, 1);  // the PC's red (4) is the terminal's 1
    EXPECT_EQ(f.at(1, 75).ch, U'R');
    EXPECT_EQ(f.at(1, 75).fg, 15);
    EXPECT_EQ(f.at(12, 6).ch, U' ');
}

TEST(TerminalFrame, TerminalColoursFollowThePcPalette) {
    // The PC's order: black, blue, green, cyan, red, magenta, brown, grey, then the bright ones.
    const uint8_t want[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(terminal::terminalColour(platform::egaPalette()[i]), want[i]) << i;
}

TEST(TerminalFrame, RowTwoShowsTheTraceInBlockCharacters) {
    testsupport::freshMachine();
    platform::setScreenMode(platform::ScreenMode::Ega);
    platform::setColour(15);
    // Column 1: raw only; column 2: filtered only; column 3: both; column 4: neither, but the
    // ruler lit under most of it; column 5: one raw pixel is enough.
    for (int x = 0; x < 8; ++x) platform::pset(x, terminal::rawY);
    for (int x = 8; x < 16; ++x) platform::pset(x, terminal::filteredY);
    for (int x = 16; x < 24; ++x) {
        platform::pset(x, terminal::rawY);
        platform::pset(x, terminal::filteredY);
    }
    for (int x = 24; x < 30; ++x) platform::pset(x, terminal::rulerY);
    platform::pset(37, terminal::rawY);
    const TermFrame f = captureFrame();
    EXPECT_EQ(f.at(2, 1).ch, U'▀');
    EXPECT_EQ(f.at(2, 2).ch, U'▄');
    EXPECT_EQ(f.at(2, 3).ch, U'█');
    EXPECT_EQ(f.at(2, 4).ch, U' ');
    EXPECT_EQ(f.at(2, 4).bg, terminal::rulerBackground);
    EXPECT_EQ(f.at(2, 1).bg, 0);
    EXPECT_EQ(f.at(2, 5).ch, U'▀');
    EXPECT_EQ(f.at(2, 1).fg, 15);
    EXPECT_EQ(f.at(2, 6).ch, U' ');
    EXPECT_EQ(f.at(2, 6).bg, 0);
}

TEST(TerminalFrame, TextOnRowTwoWinsOverTheTraceAndTheTextScreenHasNone) {
    testsupport::freshMachine();
    platform::setScreenMode(platform::ScreenMode::Ega);
    for (int x = 0; x < 16; ++x) platform::pset(x, terminal::rawY);
    platform::locate(2, 2);
    platform::print("-");
    TermFrame f = captureFrame();
    EXPECT_EQ(f.at(2, 1).ch, U'▀');
    EXPECT_EQ(f.at(2, 2).ch, U'-');

    testsupport::freshMachine();  // the text screen
    ASSERT_EQ(platform::screenMode(), platform::ScreenMode::Text);
    platform::locate(2, 1);
    platform::print("ab");
    f = captureFrame();
    EXPECT_EQ(f.at(2, 1).ch, U'a');
    EXPECT_EQ(f.at(2, 3).ch, U' ');
    EXPECT_EQ(f.at(2, 3).bg, 0);
}
