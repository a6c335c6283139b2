// What the terminal shows of the machine's screen: characters in code page 437, colours in the
// terminal's order, and the trace of the graphics screen in row 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

namespace {
// The Braille dots of a trace cell: bit 0..7 for dots 1..8.
uint32_t dotsOf(char32_t ch) { return ch == U' ' ? 0 : static_cast<uint32_t>(ch - 0x2800); }
constexpr uint32_t rawLeft = 0x03, rawRight = 0x18, filteredLeft = 0x44, filteredRight = 0xA0;
}  // namespace

TEST(TerminalFrame, RowTwoShowsEachHalfCellOfTheTraceInBrailleDots) {
    testsupport::freshMachine();
    platform::setScreenMode(platform::ScreenMode::Ega);
    platform::setColour(15);
    struct Case {
        const char* what;
        std::vector<int> raw, filtered, ruler;  // lit pixels, x within the cell
        uint32_t dots;
        bool underline;
    };
    const Case cases[] = {
        {"raw over the whole cell", {0, 1, 2, 3, 4, 5, 6, 7}, {}, {}, rawLeft | rawRight, false},
        {"filtered over the whole cell", {}, {0, 1, 2, 3, 4, 5, 6, 7}, {}, filteredLeft | filteredRight, false},
        {"both, left half only", {0, 1, 2, 3}, {0, 1, 2, 3}, {}, rawLeft | filteredLeft, false},
        {"a mark starting mid-cell lights the right half", {}, {5, 6, 7}, {}, filteredRight, false},
        {"half a half is enough", {2, 3}, {}, {}, rawLeft, false},
        // A lone pixel is less than half of its four: it does not look like a mark.
        {"one raw pixel", {5}, {}, {}, 0, false},
        // The ruler draws no dots; its lit runs underline the cell.
        {"the ruler lit under most of the cell", {}, {}, {0, 1, 2, 3, 4, 5}, 0, true},
        {"the ruler lit under a few pixels", {}, {}, {0, 1, 2}, 0, false},
    };
    int col = 1;
    for (const Case& c : cases) {
        const int left = (col - 1) * 8;
        for (int x : c.raw) platform::pset(left + x, terminal::rawY);
        for (int x : c.filtered) platform::pset(left + x, terminal::filteredY);
        for (int x : c.ruler) platform::pset(left + x, terminal::rulerY);
        ++col;
    }
    const TermFrame f = captureFrame();
    col = 1;
    for (const Case& c : cases) {
        const terminal::TermCell& cell = f.at(2, col++);
        EXPECT_EQ(dotsOf(cell.ch), c.dots) << c.what;
        EXPECT_EQ(cell.underline, c.underline) << c.what;
        EXPECT_EQ(cell.bg, 0) << c.what;
        if (c.dots) {
            EXPECT_EQ(cell.fg, 15) << c.what;
        }
    }
    EXPECT_EQ(f.at(2, col).ch, U' ');
    EXPECT_FALSE(f.at(2, col).underline);
}

TEST(TerminalFrame, AOneUnitMarkAndGapAtTwentyWpmStayApartWhereverTheyFall) {
    // 20 WPM at the 5 ms tick: a dot of 12 ticks, one pixel a tick. Dot, gap, dot on the
    // filtered row at every offset within a cell; read back as half-cell dot columns, the two
    // dots must be two lit runs with a dark one between them.
    for (int offset = 0; offset < 8; ++offset) {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        platform::setColour(15);
        for (int x = 0; x < 12; ++x) {
            platform::pset(offset + x, terminal::filteredY);
            platform::pset(offset + 24 + x, terminal::filteredY);
        }
        const TermFrame f = captureFrame();
        std::string halves;
        for (int col = 1; col <= 6; ++col) {
            const uint32_t dots = dotsOf(f.at(2, col).ch);
            halves += (dots & filteredLeft) ? '#' : '.';
            halves += (dots & filteredRight) ? '#' : '.';
        }
        const size_t firstLit = halves.find('#');
        const size_t gap = halves.find('.', firstLit);
        const size_t secondLit = halves.find('#', gap);
        ASSERT_NE(firstLit, std::string::npos) << "offset " << offset;
        EXPECT_GE(gap - firstLit, 2u) << "offset " << offset << ": " << halves;
        ASSERT_NE(secondLit, std::string::npos) << "offset " << offset << ": " << halves;
        EXPECT_GE(secondLit - gap, 2u) << "offset " << offset << ": " << halves;
        EXPECT_EQ(halves.find('#', halves.find('.', secondLit)), std::string::npos) << "offset " << offset << ": " << halves;
    }
}

TEST(TerminalFrame, TextOnRowTwoWinsOverTheTraceAndTheTextScreenHasNone) {
    testsupport::freshMachine();
    platform::setScreenMode(platform::ScreenMode::Ega);
    for (int x = 0; x < 16; ++x) platform::pset(x, terminal::rawY);
    platform::locate(2, 2);
    platform::print("-");
    TermFrame f = captureFrame();
    EXPECT_EQ(dotsOf(f.at(2, 1).ch), rawLeft | rawRight);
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
