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
    int rulerLit = 0;
    bool raw = false, filtered = false;
    int colour = 0;
    for (int x = (col - 1) * 8; x < col * 8; ++x) {
        if (platform::point(x, rulerY) != 0) ++rulerLit;
        if (int c = platform::point(x, rawY); c != 0) {
            raw = true;
            colour = c;
        }
        if (int c = platform::point(x, filteredY); c != 0) {
            filtered = true;
            if (!colour) colour = c;
        }
    }
    TermCell cell;
    cell.ch = raw && filtered ? U'█' : raw ? U'▀' : filtered ? U'▄' : U' ';
    cell.fg = colour ? terminalColour(platform::paletteColour(mode, static_cast<uint8_t>(colour))) : 7;
    cell.bg = rulerLit >= 4 ? rulerBackground : 0;
    return cell;
}

TermFrame captureFrame() {
    TermFrame frame;
    const platform::ScreenMode mode = platform::screenMode();
    for (int row = 1; row <= frameRows; ++row) {
        for (int col = 1; col <= frameCols; ++col) {
            const uint8_t code = platform::cellChar(row, col);
            TermCell& cell = frame.at(row, col);
            if (row == traceRow && mode != platform::ScreenMode::Text && (code == 0 || code == ' ')) {
                cell = traceCell(col);
                continue;
            }
            cell.ch = code == 0 ? U' ' : platform::cp437ToUnicode(code);
            cell.fg = terminalColour(platform::paletteColour(mode, platform::cellColour(row, col)));
            cell.bg = 0;
        }
    }
    return frame;
}

}  // namespace terminal
