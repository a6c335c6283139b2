/*
 * Keeps the state of the emulated screen and changes it as a whole (reset, mode, clearing) or by
 * the cell (putCell, scrollUp). The text cells are kept up to date in every mode; on a graphics
 * screen each cell change is also drawn into the framebuffer, so the two must be changed together.
 * A null glyphs pointer marks the text screen, where the pixel work is skipped. resetVideo has to
 * run before a graphics mode can be set, because it supplies the fonts.
 */
#include "platform/display/video_memory.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace display {
VideoMemory video;
}

using display::video;

namespace {

constexpr std::array<uint32_t, 16> egaColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Cells get the default colour of the mode, not the current colour, which is left as it is. The
// mode must therefore be set before this is called.
void clearCells() {
    video.chars.fill(' ');
    video.colours.fill(defaultColour(video.mode));
    video.pixels.fill(0);
    video.row = 1;
    video.col = 1;
    video.wrapped = false;
}

void enterMode(ScreenMode mode) {
    // Checked before anything is assigned, so a refused mode leaves the screen unchanged.
    if (mode != ScreenMode::Text && !video.fonts)
        throw std::logic_error("the graphics screen is set before the machine is reset");
    video.mode = mode;
    switch (mode) {
        case ScreenMode::Text:
            video.width = video.height = 0;
            video.glyphs = nullptr;
            break;
        case ScreenMode::Ega:
            video.width = 640;
            video.height = 350;
            // The glyph height times the 25 text rows fills the screen: 14 * 25 = 350 here, 8 * 25
            // = 200 for the CGA.
            video.glyphs = &video.fonts->ega;
            break;
        case ScreenMode::Cga:
            video.width = 640;
            video.height = 200;
            video.glyphs = &video.fonts->cga;
            break;
    }
    video.colour = defaultColour(mode);
    clearCells();
}

// Rows and columns count from 1. The public readers check here because cellIndex does not: row 0
// would wrap to a huge index.
void checkCell(int row, int col) {
    if (row < 1 || row > textRows || col < 1 || col > textCols)
        throw std::out_of_range("no text cell at row " + std::to_string(row) + ", column " +
                                std::to_string(col));
}

}  // namespace

const VideoMemory& videoMemory() { return video; }
uint64_t beepCount() { return video.beeps; }
const std::array<uint32_t, 16>& egaPalette() { return egaColours; }

uint32_t paletteColour(ScreenMode mode, uint8_t index) {
    if (mode == ScreenMode::Cga) return index ? 0xFFFFFF : 0x000000;
    return egaColours[index & 0x0F];
}

uint8_t defaultColour(ScreenMode mode) {
    switch (mode) {
        case ScreenMode::Ega: return 15;
        case ScreenMode::Cga: return 1;
        case ScreenMode::Text: break;
    }
    return 7;
}

namespace detail {
void resetVideo(VideoAdapter adapter, const std::string& fontDir) {
    const ConsoleFonts& fonts = consoleFonts(fontDir);  // first, so a failure leaves all as it was
    video.fonts = &fonts;
    video.adapter = adapter;
    video.beeps = 0;
    enterMode(ScreenMode::Text);
}
}  // namespace detail

// Setting the mode already in use still clears the screen, homes the cursor and restores the
// default colour.
void setScreenMode(ScreenMode mode) {
    if (mode == ScreenMode::Ega && video.adapter == VideoAdapter::Cga)
        throw VideoUnavailable("no EGA adapter: the 640x350 screen cannot be set");
    enterMode(mode);
}

ScreenMode screenMode() { return video.mode; }

void clearScreen() { clearCells(); }

void setColour(int colour) {
    // The CGA screen has two colours: anything but 0 is the foreground.
    if (video.mode == ScreenMode::Cga)
        video.colour = colour != 0 ? 1 : 0;
    else
        video.colour = static_cast<uint8_t>(colour & 0x0F);
}

int textColour() { return video.colour; }

void beep() { ++video.beeps; }

uint8_t cellChar(int row, int col) {
    checkCell(row, col);
    return video.chars[display::cellIndex(row, col)];
}

uint8_t cellColour(int row, int col) {
    checkCell(row, col);
    return video.colours[display::cellIndex(row, col)];
}

// The bytes are character codes as stored, 80 of them with trailing blanks, not UTF-8.
std::string screenRow(int row) {
    checkCell(row, 1);
    const uint8_t* first = &video.chars[display::cellIndex(row, 1)];
    return std::string(reinterpret_cast<const char*>(first), textCols);
}

namespace display {

void putCell(int row, int col, uint8_t code) {
    size_t cell = cellIndex(row, col);
    video.chars[cell] = code;
    video.colours[cell] = video.colour;
    if (!video.glyphs) return;
    const int height = video.glyphs->height;
    const uint8_t* glyph = video.glyphs->glyph(code);
    const uint8_t fg = video.colour;
    // Top left pixel of the cell: on the EGA screen row 2, column 3 gives 14 * 640 + 16 = 8976.
    uint8_t* pixel = &video.pixels[static_cast<size_t>((row - 1) * height) * frameWidth + (col - 1) * 8];
    for (int y = 0; y < height; ++y, pixel += frameWidth) {
        uint8_t bits = glyph[y];
        // Clear bits are written as 0 too, so the new glyph wipes out whatever was in the cell,
        // drawn lines included.
        for (int x = 0; x < 8; ++x) pixel[x] = (bits & (0x80 >> x)) ? fg : 0;
    }
}

void scrollUp() {
    const size_t rowCells = textCols;
    // Source and target overlap, which memmove allows and memcpy does not. 24 * 80 = 1920 cells
    // move.
    std::memmove(video.chars.data(), video.chars.data() + rowCells, (textRows - 1) * rowCells);
    std::memmove(video.colours.data(), video.colours.data() + rowCells, (textRows - 1) * rowCells);
    std::fill(video.chars.end() - rowCells, video.chars.end(), ' ');
    std::fill(video.colours.end() - rowCells, video.colours.end(), defaultColour(video.mode));
    if (!video.glyphs) return;
    // One text row of pixels: 14 * 640 = 8960 on the EGA screen. Everything in the framebuffer
    // moves up with the text, plotted points as well.
    const size_t band = static_cast<size_t>(video.glyphs->height) * frameWidth;
    const size_t screen = static_cast<size_t>(video.height) * frameWidth;
    std::memmove(video.pixels.data(), video.pixels.data() + band, screen - band);
    std::fill(video.pixels.begin() + static_cast<std::ptrdiff_t>(screen - band),
              video.pixels.begin() + static_cast<std::ptrdiff_t>(screen), 0);
}

}  // namespace display

}  // namespace platform
