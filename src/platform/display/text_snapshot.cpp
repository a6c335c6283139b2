// The text snapshot: the screen's mode, cursor, characters and colours as plain text.
#include <string>

#include "platform/cp437.h"
#include "platform/display/video_memory.h"

namespace platform {

using display::video;

namespace {

// Text leaves the switch to reach the final return, which gives the function a result for any
// value.
const char* modeName(ScreenMode mode) {
    switch (mode) {
        case ScreenMode::Ega: return "EGA";
        case ScreenMode::Cga: return "CGA";
        case ScreenMode::Text: break;
    }
    return "TEXT";
}

}  // namespace

// Both blocks have 25 lines of 80 cells with trailing blanks kept, so the nth digit of a colour
// line belongs to the nth character of the matching text line. Byte positions can differ, as UTF-8
// may take several bytes a character.
std::string textSnapshot() {
    std::string out = "mode ";
    out += modeName(video.mode);
    out += " cursor " + std::to_string(video.row) + " " + std::to_string(video.col) + "\n";
    for (int row = 1; row <= textRows; ++row) {
        for (int col = 1; col <= textCols; ++col)
            appendUtf8(out, cp437ToUnicode(video.chars[display::cellIndex(row, col)]));
        out += '\n';
    }
    out += "--\n";
    // One digit a cell: colour 15 is written as f.
    static constexpr char hex[] = "0123456789abcdef";
    for (int row = 1; row <= textRows; ++row) {
        for (int col = 1; col <= textCols; ++col)
            out += hex[video.colours[display::cellIndex(row, col)] & 0x0F];
        out += '\n';
    }
    return out;
}

}  // namespace platform
