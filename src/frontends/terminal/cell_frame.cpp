#include "frontends/terminal/cell_frame.h"


#include "platform/cp437.h"
#include "platform/display/video_memory.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace terminal {

namespace {
// The PC's colour order (blue before red) in the terminal's (red before blue).
constexpr uint8_t pcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

uint8_t terminalColour(uint32_t rgb) {
    const auto& palette = platform::egaPalette();
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        long d = 0;
        for (int shift : {16, 8, 0}) {
            long delta = static_cast<long>((rgb >> shift) & 0xFF) - static_cast<long>((palette[i] >> shift) & 0xFF);
            d += delta * delta;
        }
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(pcToTerminal[best & 7] + (best & 8));
}

TermCell traceCell(int col) {
    const platform::ScreenMode mode = platform::screenMode();
    const int left = (col - 1) * 8;
    int rulerLit = 0;
    int colour = 0;
    // Each half of the cell (four pixels) is one column of Braille dots: the raw signal in the
    // top two rows of dots, the filtered one in the bottom two. A half is lit when at least half
    // its pixels are, so a mark and a gap of one unit at 20 WPM (12 pixels at the 5 ms tick)
    // each fill at least two halves of their own.
    static constexpr char32_t rawDots[2] = {0x01 | 0x02, 0x08 | 0x10};
    static constexpr char32_t filteredDots[2] = {0x04 | 0x40, 0x20 | 0x80};
    char32_t dots = 0;
    for (int half = 0; half < 2; ++half) {
        int raw = 0, filtered = 0;
        for (int x = left + half * 4; x < left + half * 4 + 4; ++x) {
            if (platform::point(x, rulerY) != 0) ++rulerLit;
            if (int c = platform::point(x, rawY); c != 0) {
                ++raw;
                colour = c;
            }
            if (int c = platform::point(x, filteredY); c != 0) {
                ++filtered;
                if (!colour) colour = c;
            }
        }
        if (raw >= 2) dots |= rawDots[half];
        if (filtered >= 2) dots |= filteredDots[half];
    }
    TermCell cell;
    cell.ch = dots ? 0x2800 + dots : U' ';
    cell.fg = colour ? terminalColour(platform::paletteColour(mode, static_cast<uint8_t>(colour))) : 7;
    // The ruler is a scale under the trace, not a mark: the lit runs are underlined.
    cell.underline = rulerLit >= 4;
    return cell;
}

TermFrame captureFrame() {
    TermFrame frame;
    const platform::ScreenMode mode = platform::screenMode();
    // The nearest terminal colour of each of the 16 the cells can have, found once a frame
    // rather than once a cell.
    uint8_t colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = terminalColour(platform::paletteColour(mode, static_cast<uint8_t>(i)));
    for (int row = 1; row <= frameRows; ++row) {
        for (int col = 1; col <= frameCols; ++col) {
            const uint8_t code = platform::cellChar(row, col);
            TermCell& cell = frame.at(row, col);
            if (row == traceRow && mode != platform::ScreenMode::Text && (code == 0 || code == ' ')) {
                cell = traceCell(col);
                continue;
            }
            cell.ch = code == 0 ? U' ' : platform::cp437ToUnicode(code);
            cell.fg = colours[platform::cellColour(row, col) & 0x0F];
            cell.bg = 0;
        }
    }
    return frame;
}

}  // namespace terminal
