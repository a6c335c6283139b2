// PC screen fonts (PSF version 1 and 2), as the Linux console keeps them, gzip-compressed or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

struct PsfFont {
    int width = 0;
    int height = 0;
    int glyphCount = 0;
    int bytesPerRow = 0;
    std::vector<uint8_t> bitmaps;  // glyphCount * height * bytesPerRow, rows top down, bit 7 left
    bool hasUnicodeTable = false;
    std::unordered_map<char32_t, int> glyphOfChar;  // the first glyph listed for each character

    // The leftmost eight pixels of one row of a glyph.
    uint8_t row(int glyph, int y) const {
        return bitmaps[(static_cast<size_t>(glyph) * height + y) * bytesPerRow];
    }
    std::optional<int> glyphFor(char32_t ch) const;
};

// Throws std::runtime_error saying what is wrong with the data.
PsfFont parsePsf(std::string_view bytes);
// The whole file, inflated when it is gzip-compressed. Throws std::runtime_error.
std::string readMaybeGzipped(const std::string& path);

}  // namespace platform
