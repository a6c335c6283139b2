// Printing at the cursor, as the BASIC console does it.
#include <algorithm>

#include "platform/display/video_memory.h"

namespace platform {

using display::video;

namespace {

// At the bottom the text moves instead of the cursor, which stays on row 25.
void nextRow() {
    if (++video.row > textRows) {
        display::scrollUp();
        video.row = textRows;
    }
}

// The cursor leaves column 80 at once, not when the next character comes. The flag is set after
// that move, so 80 characters and a line end go down one row, not two.
void putChar(uint8_t code) {
    display::putCell(video.row, video.col, code);
    video.wrapped = false;
    if (++video.col > textCols) {
        video.col = 1;
        nextRow();
        video.wrapped = true;
    }
}

// The flag excuses one line end only; a second one moves down and leaves an empty row.
void lineEnd() {
    if (video.wrapped) {
        video.wrapped = false;
        return;
    }
    video.col = 1;
    nextRow();
}

// Blanks up to the next tab stop (columns 1, 9, 17, ...), or to the end of the row.
void tab() {
    do putChar(' ');
    while (!video.wrapped && (video.col - 1) % 8 != 0);
}

}  // namespace

// Clearing the flag makes a line end after a locate to column 1 move down as usual.
void locate(int row, int col) {
    video.row = std::clamp(row, 1, textRows);
    video.col = std::clamp(col, 1, textCols);
    video.wrapped = false;
}

int cursorRow() { return video.row; }
int cursorCol() { return video.col; }

void print(std::string_view text) {
    for (char c : text) {
        uint8_t code = static_cast<uint8_t>(c);
        switch (code) {
            case 7: beep(); break;
            case 9: tab(); break;
            case 10:
            case 13: lineEnd(); break;
            default: putChar(code); break;
        }
    }
}

void printLine(std::string_view text) {
    print(text);
    lineEnd();
}

void printInt(int value) { print(intText(value)); }

void printZone() {
    constexpr int zoneWidth = 14, lastZone = 71;
    // Zones start at columns 1, 15, 29, 43, 57 and 71. Column 14 gives 15 and column 15 gives 29;
    // from column 71 on the result is 85, so the line ends instead.
    int next = ((video.col - 1) / zoneWidth + 1) * zoneWidth + 1;
    if (next > lastZone) {
        lineEnd();
        return;
    }
    while (video.col < next) putChar(' ');
}

void printUsing(std::string_view format, const std::vector<UsingArg>& args) {
    print(usingText(format, args));
}

}  // namespace platform
