// Video memory of the PC: the screen mode, the framebuffer of palette indices, the 25x80 text
// cells with their colours, the cursor and the current colour.
#pragma once

#include <array>
#include <cstdint>

#include "platform/display/console_fonts.h"
#include "platform/runtime.h"

namespace platform {

inline constexpr int textRows = 25;
inline constexpr int textCols = 80;
inline constexpr int frameWidth = 640;
inline constexpr int frameMaxHeight = 350;

struct VideoMemory {
    VideoAdapter adapter = VideoAdapter::Ega;
    ScreenMode mode = ScreenMode::Text;
    int width = 0, height = 0;  // the graphics screen in pixels; 0 x 0 on the text screen
    const ConsoleFonts* fonts = nullptr;
    const Cp437Glyphs* glyphs = nullptr;  // font of the graphics screen; null on the text screen
    uint8_t colour = 7;
    int row = 1, col = 1;
    // The cursor came to column 1 by running past column 80 and nothing has been printed since:
    // a line end then has nothing left to do.
    bool wrapped = false;
    uint64_t beeps = 0;
    std::array<uint8_t, frameWidth * frameMaxHeight> pixels{};  // row by row, width frameWidth
    std::array<uint8_t, textRows * textCols> chars{};
    std::array<uint8_t, textRows * textCols> colours{};
};

// The screen as it is, for the front ends and the tests.
const VideoMemory& videoMemory();
// Bells rung since the machine was reset.
uint64_t beepCount();
// The 16 colours of the EGA (and of the text screen), 0xRRGGBB.
const std::array<uint32_t, 16>& egaPalette();
// The colour a palette index shows in a mode (CGA: black and white).
uint32_t paletteColour(ScreenMode mode, uint8_t index);
// The colour cleared cells get in a mode, and the one printing starts with.
uint8_t defaultColour(ScreenMode mode);

// For the display's own files.
namespace display {

extern VideoMemory video;

inline size_t cellIndex(int row, int col) { return static_cast<size_t>(row - 1) * textCols + (col - 1); }
// Writes a character with the current colour into a cell and, on a graphics screen, its glyph.
void putCell(int row, int col, uint8_t code);
// Moves every text row (and its pixels) up by one; the bottom row is cleared.
void scrollUp();

}  // namespace display

}  // namespace platform
