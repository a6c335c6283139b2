// What the terminal shows: the 25x80 text cells in the 16 terminal colours, with the signal
// trace of the graphics screen drawn into row 2 in Braille dots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace terminal {

inline constexpr int frameRows = 25;
inline constexpr int frameCols = 80;

struct TermCell {
    char32_t ch = U' ';
    uint8_t fg = 7;  // terminal colour 0..15: 0-7 the normal ones (ANSI order), 8-15 the bright
    uint8_t bg = 0;
    bool underline = false;
    bool operator==(const TermCell&) const = default;
};

struct TermFrame {
    std::array<TermCell, frameRows * frameCols> cells{};
    TermCell& at(int row, int col) { return cells[static_cast<size_t>(row - 1) * frameCols + (col - 1)]; }
    const TermCell& at(int row, int col) const {
        return cells[static_cast<size_t>(row - 1) * frameCols + (col - 1)];
    }
    bool operator==(const TermFrame&) const = default;
};

// The trace rows of the graphics screen: the ruler, the raw and the filtered signal.
inline constexpr int rulerY = 15, rawY = 18, filteredY = 20;
inline constexpr int traceRow = 2;

// The terminal colour nearest to a 0xRRGGBB colour.
uint8_t terminalColour(uint32_t rgb);

// The screen as it is now (program thread only).
TermFrame captureFrame();
// Column col (1..80) of the trace, from the eight pixel columns it covers: two columns of
// Braille dots for the raw (top) and filtered (bottom) signal, the ruler's lit runs underlined.
TermCell traceCell(int col);

}  // namespace terminal
