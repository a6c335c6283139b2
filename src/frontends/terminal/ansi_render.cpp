/*
 * Builds the escape text that takes a terminal from one frame to the next. Cells are walked row by
 * row against a running model of the terminal's cursor and colours, which decides what moves and
 * colour changes can be left out. When no cell differs the result is empty.
 */
#include "frontends/terminal/ansi_render.h"

#include "platform/cp437.h"

namespace terminal {

std::string colourSequence(uint8_t fg, uint8_t bg, bool underline) {
    // The leading 0 clears earlier attributes, which is how an underline ends.
    std::string s = underline ? "\x1b[0;4;" : "\x1b[0;";
    s += std::to_string(fg < 8 ? 30 + fg : 90 + (fg - 8));
    s += ';';
    // Colour 4 gives 44, and bright colour 12 gives 104.
    s += std::to_string(bg < 8 ? 40 + bg : 100 + (bg - 8));
    s += 'm';
    return s;
}

std::string renderFrame(const TermFrame* before, const TermFrame& after, int top) {
    std::string out;
    int cursorRow = -1, cursorCol = -1;  // where the terminal's cursor is, -1: not known
    int fg = -1, bg = -1;                // the colours in force, -1: not known
    int underline = -1;
    for (int row = 1; row <= frameRows; ++row) {
        for (int col = 1; col <= frameCols; ++col) {
            const TermCell& cell = after.at(row, col);
            if (before && before->at(row, col) == cell) continue;
            if (row != cursorRow || col != cursorCol) {
                out += "\x1b[" + std::to_string(row + top - 1) + ";" + std::to_string(col) + "H";
            }
            if (cell.fg != fg || cell.bg != bg || int{cell.underline} != underline) {
                out += colourSequence(cell.fg, cell.bg, cell.underline);
                fg = cell.fg;
                bg = cell.bg;
                underline = cell.underline;
            }
            platform::appendUtf8(out, cell.ch);
            cursorRow = row;
            // After the last column the cursor waits at the margin: place it anew.
            cursorCol = col < frameCols ? col + 1 : -1;
        }
    }
    // The colours are dropped here, so the next call starts with them unknown.
    if (!out.empty()) out += "\x1b[0m";
    return out;
}

}  // namespace terminal
