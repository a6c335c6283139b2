// The glyphs of code page 437 in the three heights the screen uses, from the console fonts of
// Debian's console-setup-linux.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/psf_font.h"

namespace platform {

inline constexpr int maxGlyphHeight = 16;

// Eight pixels wide, one byte a row, bit 7 leftmost.
struct Cp437Glyphs {
    int height = 0;
    std::array<uint8_t, 256 * maxGlyphHeight> rows{};
    const uint8_t* glyph(uint8_t code) const { return &rows[static_cast<size_t>(code) * maxGlyphHeight]; }
};

struct ConsoleFonts {
    Cp437Glyphs ega;   // 8x14
    Cp437Glyphs cga;   // 8x8
    Cp437Glyphs text;  // 8x16, for pictures of the text screen
};

inline constexpr const char* egaFontFile = "Uni2-VGA14.psf.gz";
inline constexpr const char* cgaFontFile = "Uni2-VGA8.psf.gz";
inline constexpr const char* textFontFile = "Uni2-VGA16.psf.gz";

// Loaded on the first call for a directory and kept. Throws std::runtime_error naming the file
// and the package to install when a font cannot be read.
const ConsoleFonts& consoleFonts(const std::string& fontDir);

// Code page 437 in glyphs `height` rows high, taken through Unicode from `fonts`, the first one
// preferred. A character the first font lacks comes from another (stretched to the height) or,
// failing that, from a look-alike; a font without a Unicode table is taken to be in code-page-437
// order. Code 0 is blank.
Cp437Glyphs buildCp437Glyphs(int height, const std::vector<const PsfFont*>& fonts);

}  // namespace platform
