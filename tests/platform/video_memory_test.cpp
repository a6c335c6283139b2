// Screen modes, colours, pixels, lines, and text drawn into the graphics framebuffer.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <utility>

#include "platform/display/video_memory.h"
#include "platform/runtime.h"

namespace {

using namespace platform;

// The 8x14 and 8x8 'A' of the IBM EGA and CGA character sets.
constexpr std::array<uint8_t, 14> ega14A = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6,
                                            0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00};
// One byte per pixel row, with 0x80 as the leftmost pixel: the first row, 0x38, lights x 2 to 4.
constexpr std::array<uint8_t, 8> cga8A = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};

class VideoMemoryTest : public ::testing::Test {
protected:
    // The video state is shared by the whole program, so each test must reset it or it would see
    // the previous test's screen.
    void SetUp() override { reset(VideoAdapter::Ega); }
    static void reset(VideoAdapter adapter) { detail::resetVideo(adapter, MachineConfig{}.fontDir); }

    // Every pixel of the glyph cell at (row, col) against the glyph rows, lit in `colour`.
    template <size_t N>
    static void expectGlyph(int row, int col, const std::array<uint8_t, N>& rows, int colour) {
        for (int y = 0; y < static_cast<int>(N); ++y)
            for (int x = 0; x < 8; ++x) {
                int want = (rows[y] & (0x80 >> x)) ? colour : 0;
                // Rows and columns count from 1 and pixels from 0, so cell (3, 5) with 14-line
                // glyphs starts at (32, 28). A mismatch ends this helper at the first wrong pixel
                // but not the calling test.
                ASSERT_EQ(point((col - 1) * 8 + x, (row - 1) * static_cast<int>(N) + y), want)
                    << "glyph pixel x " << x << " y " << y;
            }
    }

    static std::set<std::pair<int, int>> litPixels() {
        std::set<std::pair<int, int>> lit;
        const VideoMemory& v = videoMemory();
        // Rows lie frameWidth apart in the buffer whatever the mode's own width. Only the visible
        // area is scanned, so the result is always empty on the text screen, whose size is 0 by 0.
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x)
                if (v.pixels[static_cast<size_t>(y) * frameWidth + x]) lit.insert({x, y});
        return lit;
    }
};

TEST_F(VideoMemoryTest, ResetStartsOnAClearedTextScreen) {
    // Mode, cursor, colour and text are all moved off their defaults first, so the checks below
    // fail if the reset skips one of them.
    setScreenMode(ScreenMode::Ega);
    locate(5, 5);
    setColour(2);
    print("x");
    reset(VideoAdapter::Ega);
    EXPECT_EQ(screenMode(), ScreenMode::Text);
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(cursorCol(), 1);
    EXPECT_EQ(textColour(), 7);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(screenRow(row), std::string(80, ' '));
        for (int col = 1; col <= 80; ++col) ASSERT_EQ(cellColour(row, col), 7);
    }
}

TEST_F(VideoMemoryTest, SwitchingModeClearsHomesAndTakesTheModesColour) {
    struct Case {
        ScreenMode mode;
        int width, height, colour;
    };
    const Case cases[] = {{ScreenMode::Ega, 640, 350, 15}, {ScreenMode::Cga, 640, 200, 1},
                          {ScreenMode::Text, 0, 0, 7}, {ScreenMode::Ega, 640, 350, 15}};
    // There is no reset between cases: each mode is entered from the one before, with text, colour
    // and, in graphics modes, a pixel left over to be cleared.
    for (const Case& c : cases) {
        locate(7, 9);
        setColour(4);
        print("abc");
        pset(3, 3);
        setScreenMode(c.mode);
        EXPECT_EQ(screenMode(), c.mode);
        EXPECT_EQ(videoMemory().width, c.width);
        EXPECT_EQ(videoMemory().height, c.height);
        EXPECT_EQ(textColour(), c.colour);
        EXPECT_EQ(cursorRow(), 1);
        EXPECT_EQ(cursorCol(), 1);
        EXPECT_EQ(screenRow(7), std::string(80, ' '));
        EXPECT_EQ(cellColour(7, 9), c.colour);
        EXPECT_TRUE(litPixels().empty());
    }
}

TEST_F(VideoMemoryTest, NoEgaScreenOnACgaAdapter) {
    reset(VideoAdapter::Cga);
    print("kept");
    // The refused switch must leave the screen as it was, so the old mode and the printed text are
    // checked after the throw.
    EXPECT_THROW(setScreenMode(ScreenMode::Ega), VideoUnavailable);
    EXPECT_EQ(screenMode(), ScreenMode::Text);
    EXPECT_EQ(screenRow(1).substr(0, 4), "kept");
    EXPECT_NO_THROW(setScreenMode(ScreenMode::Cga));
}

TEST_F(VideoMemoryTest, PsetPresetAndPointOnEga) {
    setScreenMode(ScreenMode::Ega);
    EXPECT_EQ(point(0, 0), 0);
    pset(0, 0);
    // A new colour applies only to later drawing: the pixel at (0, 0) keeps 15.
    setColour(4);
    pset(639, 349);
    EXPECT_EQ(point(0, 0), 15);
    EXPECT_EQ(point(639, 349), 4);
    preset(0, 0);
    EXPECT_EQ(point(0, 0), 0);
    EXPECT_EQ(litPixels().size(), 1u);
}

TEST_F(VideoMemoryTest, PixelsOffTheScreenAreIgnored) {
    struct Case {
        ScreenMode mode;
        int x, y;
    };
    // Mostly the first coordinate past an edge. Row 200 is visible in the 350-line mode but not in
    // the 200-line one, so the limit must follow the current mode.
    const Case cases[] = {{ScreenMode::Ega, -1, 0},  {ScreenMode::Ega, 640, 0}, {ScreenMode::Ega, 0, 350},
                          {ScreenMode::Ega, 0, -1},  {ScreenMode::Cga, 0, 200}, {ScreenMode::Cga, 640, 199},
                          {ScreenMode::Cga, -9999, 9999}};
    for (const Case& c : cases) {
        setScreenMode(c.mode);
        pset(c.x, c.y);
        EXPECT_EQ(point(c.x, c.y), -1) << c.x << "," << c.y;
        EXPECT_TRUE(litPixels().empty()) << c.x << "," << c.y;
    }
}

TEST_F(VideoMemoryTest, CgaHasOnlyColoursZeroAndOne) {
    setScreenMode(ScreenMode::Cga);
    pset(10, 199);
    EXPECT_EQ(point(10, 199), 1);
    // 15 becomes 1 here, while 0 stays 0 and turns pset into an eraser.
    setColour(15);
    EXPECT_EQ(textColour(), 1);
    pset(11, 199);
    EXPECT_EQ(point(11, 199), 1);
    setColour(0);
    pset(10, 199);
    EXPECT_EQ(point(10, 199), 0);
}

TEST_F(VideoMemoryTest, GraphicsDoNothingOnTheTextScreen) {
    pset(5, 5);
    drawLine(0, 0, 100, 100);
    EXPECT_EQ(point(5, 5), 0);
    // The raw buffer is checked because litPixels() would find nothing on a 0 by 0 screen even if
    // something had been drawn.
    for (uint8_t p : videoMemory().pixels) ASSERT_EQ(p, 0);
}

TEST_F(VideoMemoryTest, LinesAreBresenhamWithBothEnds) {
    setScreenMode(ScreenMode::Ega);
    drawLine(0, 0, 5, 2);
    // The line rises 2 over 5 steps, so y is 2x/5 rounded: 0, 0.4, 0.8, 1.2, 1.6 and 2 become 0,
    // 0, 1, 1, 2, 2.
    const std::set<std::pair<int, int>> shallow = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
    EXPECT_EQ(litPixels(), shallow);

    // Setting the same mode again clears the pixels, so each line is checked alone.
    setScreenMode(ScreenMode::Ega);
    drawLine(10, 20, 10, 16);  // upwards, as the histogram bars are drawn
    const std::set<std::pair<int, int>> vertical = {{10, 16}, {10, 17}, {10, 18}, {10, 19}, {10, 20}};
    EXPECT_EQ(litPixels(), vertical);

    setScreenMode(ScreenMode::Ega);
    drawLine(7, 7, 7, 7);
    EXPECT_EQ(litPixels(), (std::set<std::pair<int, int>>{{7, 7}}));

    setScreenMode(ScreenMode::Ega);
    drawLine(2, 9, 0, 0);  // steep, drawn backwards: one pixel on every row
    std::set<std::pair<int, int>> steep = litPixels();
    EXPECT_EQ(steep.size(), 10u);
    EXPECT_TRUE(steep.count({0, 0}) && steep.count({2, 9}));
}

TEST_F(VideoMemoryTest, BackgroundLinesEraseAndClippedLinesKeepTheirVisiblePart) {
    setScreenMode(ScreenMode::Ega);
    setColour(2);
    drawLine(0, 88, 400, 88);
    EXPECT_EQ(point(200, 88), 2);
    // Passing false draws in colour 0. Both ends belong to the line, so x 100 and 300 go dark
    // while 99 and 301 stay lit.
    drawLine(100, 88, 300, 88, false);
    EXPECT_EQ(point(99, 88), 2);
    EXPECT_EQ(point(100, 88), 0);
    EXPECT_EQ(point(300, 88), 0);
    EXPECT_EQ(point(301, 88), 2);

    setScreenMode(ScreenMode::Cga);
    // The line runs at 45 degrees and leaves through the bottom edge after y 199, while x is still
    // on the screen.
    drawLine(630, 195, 650, 215);
    EXPECT_EQ(litPixels().size(), 5u);  // (630,195) .. (634,199)
    EXPECT_EQ(point(634, 199), 1);
}

TEST_F(VideoMemoryTest, TextOnEgaIsDrawnWith8x14Glyphs) {
    setScreenMode(ScreenMode::Ega);
    setColour(4);
    locate(3, 5);
    print("A");
    expectGlyph(3, 5, ega14A, 4);
    // Worked out apart from expectGlyph: the cell starts at (32, 28), and glyph row 7 is 0xFE,
    // which is lit at x 2.
    EXPECT_EQ(point(4 * 8 + 2, 2 * 14 + 7), 4);  // a pixel of the bar of the A
}

TEST_F(VideoMemoryTest, TextOnCgaIsDrawnWith8x8Glyphs) {
    setScreenMode(ScreenMode::Cga);
    // The last cell of the screen, so printing one character there is enough to wrap and scroll.
    locate(25, 80);
    print("A");
    // The wrap on row 25 scrolled the screen: the A is now on row 24.
    expectGlyph(24, 80, cga8A, 1);
}

TEST_F(VideoMemoryTest, AGlyphClearsTheBackgroundOfItsCell) {
    // The whole cell is lit first, so the glyph's dark bits must be written as 0 and not skipped.
    // The space printed later has no lit bits and blanks the cell.
    setScreenMode(ScreenMode::Ega);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 8; ++x) pset(x, y);
    pset(8, 0);  // the next cell is not touched
    print("A");
    expectGlyph(1, 1, ega14A, 15);
    EXPECT_EQ(point(8, 0), 15);
    locate(1, 1);
    print(" ");
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(point(x, y), 0);
}

TEST_F(VideoMemoryTest, ScrollingMovesThePixelsUpOneTextRow) {
    setScreenMode(ScreenMode::Ega);
    locate(2, 1);
    print("A");
    // One text row is 14 pixels, so y 349 moves to 335 and y 14 to 0. The rows from 336 down are
    // newly exposed and must be blank.
    pset(100, 349);
    pset(100, 14);
    // A line feed on the last row is what triggers the scroll.
    locate(25, 1);
    printLine();
    expectGlyph(1, 1, ega14A, 15);
    EXPECT_EQ(point(100, 0), 15);
    EXPECT_EQ(point(100, 335), 15);
    for (int y = 336; y < 350; ++y) EXPECT_EQ(point(100, y), 0) << y;
}

TEST_F(VideoMemoryTest, TextOnTheTextScreenLeavesNoPixels) {
    print("ABC");
    EXPECT_EQ(cellChar(1, 1), 'A');
    for (uint8_t p : videoMemory().pixels) ASSERT_EQ(p, 0);
}

}  // namespace
