// Printing at the cursor: wrap, line ends, scroll, tabs, zones, the integer rule, PRINT USING.
#include <gtest/gtest.h>

#include <string>

#include "platform/display/video_memory.h"
#include "platform/runtime.h"

namespace {

using namespace platform;

// Screen, cursor and colour belong to the whole program, so the video is reset before each test,
// which then starts on the text screen with the cursor at row 1, column 1.
class TextServices : public ::testing::Test {
protected:
    void SetUp() override { detail::resetVideo(VideoAdapter::Ega, MachineConfig{}.fontDir); }

    // Rows and columns count from 1, but the row's text counts from 0: column 10 is index 9.
    static std::string rowStart(int row, size_t n) { return screenRow(row).substr(0, n); }
    static void expectCursor(int row, int col) {
        EXPECT_EQ(cursorRow(), row);
        EXPECT_EQ(cursorCol(), col);
    }
};

TEST_F(TextServices, PrintWritesAtTheCursorAndMovesRight) {
    locate(3, 10);
    print("HELLO");
    EXPECT_EQ(screenRow(3).substr(9, 5), "HELLO");
    EXPECT_EQ(screenRow(3).substr(0, 9), std::string(9, ' '));
    expectCursor(3, 15);
}

TEST_F(TextServices, LineEndsGoToColumnOneOfTheNextRow) {
    // A carriage return and a line feed each end the line on their own, so the three pieces land
    // on three rows.
    print("ab\rcd\nef");
    EXPECT_EQ(rowStart(1, 3), "ab ");
    EXPECT_EQ(rowStart(2, 3), "cd ");
    EXPECT_EQ(rowStart(3, 3), "ef ");
    expectCursor(3, 3);
    printLine("g");
    expectCursor(4, 1);
    printLine();
    expectCursor(5, 1);
}

TEST_F(TextServices, EightyCharactersAndALineEndTakeOneRow) {
    const std::string full(80, 'x');
    // The 80th character already moves the cursor to row 2. The line end must not move it again,
    // or every full line would be followed by a blank row.
    printLine(full);
    expectCursor(2, 1);
    print("y");
    EXPECT_EQ(screenRow(1), full);
    EXPECT_EQ(rowStart(2, 2), "y ");
}

TEST_F(TextServices, WrapMovesTheCursorAtOnce) {
    print(std::string(80, 'x'));
    expectCursor(2, 1);  // already on the next row, before anything else is printed
    print("z");
    EXPECT_EQ(cellChar(2, 1), 'z');
    expectCursor(2, 2);
}

// A wrap leaves a pending mark that absorbs one line end. Printing a character clears it: with
// "a\r" the a goes to row 2, so the return leads to row 3.
TEST_F(TextServices, OnlyTheFirstLineEndAfterAWrapIsSwallowed) {
    struct Case {
        std::string after;
        int row, col;
    };
    const Case cases[] = {
        {"\r", 2, 1},     // swallowed
        {"\n", 2, 1},     // swallowed
        {"\r\r", 3, 1},   // the second one acts
        {"a\r", 3, 1},    // something printed since: the line end acts
        {"\a\r", 2, 1},   // a bell prints nothing
    };
    for (const Case& c : cases) {
        // Each case needs a clean start, without the cursor or the pending wrap of the one before.
        detail::resetVideo(VideoAdapter::Ega, MachineConfig{}.fontDir);
        print(std::string(80, 'x') + c.after);
        // PrintToString makes the control characters readable in a failure message.
        SCOPED_TRACE(testing::PrintToString(c.after));
        expectCursor(c.row, c.col);
    }
}

TEST_F(TextServices, LocateForgetsAPendingWrap) {
    print(std::string(80, 'x'));
    // The cursor is already at 2,1, so what counts is the call itself: it clears the pending wrap,
    // and the return then moves on to row 3.
    locate(2, 1);
    print("\r");
    expectCursor(3, 1);
}

TEST_F(TextServices, OutputPastRow25ScrollsTheScreenUp) {
    setScreenMode(ScreenMode::Ega);
    for (int row = 1; row <= 25; ++row) {
        // A to Y go to rows 1 to 25. Placing each one with locate avoids line ends, so nothing
        // scrolls before the test wants it to.
        locate(row, 1);
        print(std::string(1, static_cast<char>('A' + row - 1)));
    }
    // A colour other than the default shows two things: it moves up with its character, and the
    // new bottom row does not take it.
    setColour(4);
    locate(25, 2);
    printLine("!");
    expectCursor(25, 1);
    EXPECT_EQ(rowStart(1, 1), "B");
    // The Y of row 25 has moved up to row 24 together with the mark printed behind it.
    EXPECT_EQ(rowStart(24, 2), "Y!");
    EXPECT_EQ(cellColour(24, 2), 4);
    EXPECT_EQ(screenRow(25), std::string(80, ' '));
    EXPECT_EQ(cellColour(25, 1), 15);  // the new row has the mode's default colour
}

TEST_F(TextServices, WrapOnTheLastRowScrolls) {
    locate(25, 80);
    // Filling the last cell scrolls at once, so the Q is found on row 24.
    print("Q");
    expectCursor(25, 1);
    EXPECT_EQ(cellChar(24, 80), 'Q');
    print("\r");  // the wrap already made the new row
    expectCursor(25, 1);
    // A second scroll would have carried the Q on to row 23.
    EXPECT_EQ(cellChar(24, 80), 'Q');
}

TEST_F(TextServices, LocateClampsToTheScreen) {
    struct Case {
        int row, col, wantRow, wantCol;
    };
    // Row and column are limited separately: with -5,40 the row becomes 1 and the column stays 40.
    const Case cases[] = {
        {0, 0, 1, 1}, {-5, 40, 1, 40}, {26, 81, 25, 80}, {12, 1000, 12, 80}, {25, 80, 25, 80},
    };
    for (const Case& c : cases) {
        locate(c.row, c.col);
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        expectCursor(c.wantRow, c.wantCol);
    }
}

TEST_F(TextServices, BellRingsWithoutTouchingTheScreen) {
    // The count is compared with its value at the start, so the test does not depend on earlier
    // beeps.
    const uint64_t before = beepCount();
    print("a\ab");
    beep();
    // One ring from the bell character and one from the direct call.
    EXPECT_EQ(beepCount(), before + 2);
    EXPECT_EQ(rowStart(1, 3), "ab ");
    expectCursor(1, 3);
}

TEST_F(TextServices, EveryOtherCodeIsACharacter) {
    // The length is given because the first character is 0, at which a plain C string would end.
    print(std::string("\x00\x01\x1b\x7f\xdb\xff", 6));
    const uint8_t want[] = {0, 1, 27, 127, 219, 255};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cellChar(1, i + 1), want[i]) << i;
    expectCursor(1, 7);
}

TEST_F(TextServices, TabBlanksToTheNextStop) {
    struct Case {
        int fromCol, wantRow, wantCol;
    };
    // Stops lie at columns 1, 9, 17 and so on up to 73. From 73 the next would be 81, past the
    // row, so the cursor goes to the next row.
    const Case cases[] = {{1, 1, 9}, {5, 1, 9}, {8, 1, 9}, {9, 1, 17}, {72, 1, 73}, {73, 2, 1}, {80, 2, 1}};
    for (const Case& c : cases) {
        locate(1, 1);
        // A row full of stars shows exactly which cells the tab blanks.
        print(std::string(80, '*'));
        locate(1, c.fromCol);
        print("\t");
        SCOPED_TRACE(c.fromCol);
        expectCursor(c.wantRow, c.wantCol);
        // When the tab leaves the row, the blanks run through column 80, so 81 serves as the end.
        int end = c.wantRow == 1 ? c.wantCol : 81;
        for (int col = c.fromCol; col < end; ++col) EXPECT_EQ(cellChar(1, col), ' ') << col;
        // The cell at the stop itself must keep its star; with an end of 81 there is no such cell.
        if (end <= 80) {
            EXPECT_EQ(cellChar(1, end), '*');
        }
    }
}

TEST_F(TextServices, TabToTheRowEndCountsAsAWrap) {
    locate(1, 75);
    // No stop is left after column 73, so the tab wraps to row 2 and the return is absorbed.
    // Otherwise the cursor would be on row 3.
    print("\t\r");
    expectCursor(2, 1);
}

TEST_F(TextServices, PrintZoneMovesToTheNext14ColumnZone) {
    struct Case {
        int fromCol, wantRow, wantCol;
    };
    // Zones start at columns 1, 15, 29, 43, 57 and 71. The last has 10 columns, and from within it
    // the cursor goes to a new row.
    const Case cases[] = {{1, 5, 15},  {14, 5, 15}, {15, 5, 29}, {30, 5, 43},
                          {56, 5, 57}, {70, 5, 71}, {71, 6, 1},  {80, 6, 1}};
    for (const Case& c : cases) {
        locate(5, 1);
        print(std::string(80, '*'));
        locate(5, c.fromCol);
        printZone();
        SCOPED_TRACE(c.fromCol);
        expectCursor(c.wantRow, c.wantCol);
        if (c.wantRow == 5) {
            for (int col = c.fromCol; col < c.wantCol; ++col) EXPECT_EQ(cellChar(5, col), ' ') << col;
            EXPECT_EQ(cellChar(5, c.wantCol), '*');
        } else {
            EXPECT_EQ(cellChar(5, c.fromCol), '*');  // a new line writes nothing
        }
    }
}

// The first place is a blank or the minus sign, and a blank follows the digits: 5 takes three
// characters, and so does -3.
TEST(IntText, BlankOrMinusDigitsBlank) {
    struct Case {
        int value;
        const char* text;
    };
    const Case cases[] = {{5, " 5 "}, {-3, "-3 "}, {0, " 0 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
    for (const Case& c : cases) EXPECT_EQ(intText(c.value), c.text) << c.value;
}

TEST_F(TextServices, PrintIntUsesTheIntegerRule) {
    printInt(12);
    printInt(-4);
    // " 12 " and "-4 " make seven characters, so the cursor stands at column 8.
    EXPECT_EQ(rowStart(1, 8), " 12 -4  ");
    expectCursor(1, 8);
}

// Numbers are set to the right within their # signs. One that does not fit is printed whole behind
// a %: -10 needs three places in "##" and gives "%-10". Each & takes one string at its full
// length.
TEST(UsingText, FormatsFieldsAsBasicDoes) {
    struct Case {
        const char* format;
        std::vector<UsingArg> args;
        const char* text;
    };
    // In "  MEM &&&     " the first & takes "INS" and the second finds no argument, so the output
    // stops there and the trailing blanks are lost. A format without a field ends after one pass
    // even with arguments left, since repeating it would use none of them up.
    const Case cases[] = {
        {" L.U.RIC ##   NFIL ## ", {20, 5}, " L.U.RIC 20   NFIL  5 "},
        {"   NMEM #####", {0}, "   NMEM     0"},
        {"  MEM &&&     ", {std::string("INS")}, "  MEM INS"},
        {"## ", {100}, "%100 "},
        {"####", {10000}, "%10000"},
        {"###", {-5}, " -5"},
        {"##", {-10}, "%-10"},
        {"A ## B ## C", {7}, "A  7 B "},          // stops at the first field without an argument
        {"## ", {1, 2, 33}, " 1  2 33 "},         // the format starts again while arguments remain
        {"<&>", {std::string("x"), std::string("")}, "<x><>"},
        {"no fields", {1, 2}, "no fields"},
        {"end ##", {}, "end "},
        {"", {1}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(usingText(c.format, c.args), c.text) << c.format;
}

// A number field given a string and a string field given a number must both throw rather than
// convert.
TEST(UsingText, RefusesAnArgumentOfTheWrongKind) {
    EXPECT_THROW(usingText("##", {std::string("x")}), std::invalid_argument);
    EXPECT_THROW(usingText("&", {3}), std::invalid_argument);
}

TEST_F(TextServices, PrintUsingPrintsAtTheCursor) {
    locate(1, 35);
    printUsing("   NMEM #####", {123});
    EXPECT_EQ(screenRow(1).substr(34, 13), "   NMEM   123");
    // The text has 13 characters, so from column 35 the cursor comes to column 48.
    expectCursor(1, 48);
}

TEST_F(TextServices, CellsKeepTheColourTheyWerePrintedWith) {
    setScreenMode(ScreenMode::Ega);
    setColour(2);
    print("g");
    setColour(4);
    print("r");
    // Colour 15 is both the last one set and the default of this screen, so the untouched cell
    // below shows the default, not a colour printed there.
    setColour(15);
    print("w");
    EXPECT_EQ(cellColour(1, 1), 2);
    EXPECT_EQ(cellColour(1, 2), 4);
    EXPECT_EQ(cellColour(1, 3), 15);
    EXPECT_EQ(cellColour(1, 4), 15);  // untouched: the default of the EGA screen
    EXPECT_EQ(textColour(), 15);
}

TEST_F(TextServices, ClearScreenBlanksAndHomesButKeepsTheColour) {
    setColour(4);
    locate(10, 10);
    print("abc");
    clearScreen();
    expectCursor(1, 1);
    EXPECT_EQ(screenRow(10), std::string(80, ' '));
    // The cleared cell takes 7, although the current colour is 4 and "abc" had been printed here
    // in 4.
    EXPECT_EQ(cellColour(10, 10), 7);  // the text screen's default
    EXPECT_EQ(textColour(), 4);
}

// Reading differs from locate, which limits a position to the screen: here a position outside
// throws, whether below 1 or past column 80 or row 25.
TEST_F(TextServices, CellReadsRefusePositionsOffTheScreen) {
    EXPECT_THROW(cellChar(0, 1), std::out_of_range);
    EXPECT_THROW(cellColour(1, 81), std::out_of_range);
    EXPECT_THROW(screenRow(26), std::out_of_range);
}

}  // namespace
