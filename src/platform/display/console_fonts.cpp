#include "platform/display/console_fonts.h"

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/cp437.h"

namespace platform {

namespace {

std::optional<int> glyphIn(const PsfFont& font, char32_t ch) {
    if (font.hasUnicodeTable) return font.glyphFor(ch);
    std::optional<uint8_t> code = unicodeToCp437(ch);
    if (code && *code < font.glyphCount) return *code;
    return std::nullopt;
}

// The console fonts draw these with other code points.
std::optional<char32_t> lookAlike(char32_t ch) {
    switch (ch) {
        case 0x25BA: return 0x25B6;  // black right-pointing pointer -> triangle
        case 0x25C4: return 0x25C0;  // black left-pointing pointer -> triangle
        default: return std::nullopt;
    }
}

void copyGlyph(Cp437Glyphs& out, uint8_t code, const PsfFont& font, int glyph) {
    uint8_t* rows = &out.rows[static_cast<size_t>(code) * maxGlyphHeight];
    for (int y = 0; y < out.height; ++y) rows[y] = font.row(glyph, y * font.height / out.height);
}

bool emptyGlyph(const PsfFont& font, int glyph) {
    for (int y = 0; y < font.height; ++y)
        if (font.row(glyph, y)) return false;
    return true;
}

bool takeFrom(Cp437Glyphs& out, uint8_t code, const std::vector<const PsfFont*>& fonts, char32_t ch) {
    // Some fonts list a character with an empty glyph (Uni2-VGA14 does so for the pilcrow): for
    // anything but a blank that is a hole to fill from another font.
    const bool blank = ch == 0x20 || ch == 0xA0;
    for (const PsfFont* font : fonts) {
        std::optional<int> glyph = glyphIn(*font, ch);
        if (!glyph || (!blank && emptyGlyph(*font, *glyph))) continue;
        copyGlyph(out, code, *font, *glyph);
        return true;
    }
    return false;
}

PsfFont loadFont(const std::string& path) {
    try {
        return parsePsf(readMaybeGzipped(path));
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot use the console font " + path + " (" + e.what() +
                                 "); install the Debian package console-setup-linux");
    }
}

}  // namespace

Cp437Glyphs buildCp437Glyphs(int height, const std::vector<const PsfFont*>& fonts) {
    if (height < 1 || height > maxGlyphHeight) throw std::invalid_argument("glyph height out of range");
    Cp437Glyphs out;
    out.height = height;
    for (int code = 1; code < 256; ++code) {
        char32_t ch = cp437ToUnicode(static_cast<uint8_t>(code));
        if (takeFrom(out, static_cast<uint8_t>(code), fonts, ch)) continue;
        if (std::optional<char32_t> other = lookAlike(ch)) takeFrom(out, static_cast<uint8_t>(code), fonts, *other);
    }
    return out;
}

const ConsoleFonts& consoleFonts(const std::string& fontDir) {
    static std::map<std::string, std::unique_ptr<ConsoleFonts>> loaded;
    auto it = loaded.find(fontDir);
    if (it != loaded.end()) return *it->second;

    PsfFont vga14 = loadFont(fontDir + "/" + egaFontFile);
    PsfFont vga8 = loadFont(fontDir + "/" + cgaFontFile);
    PsfFont vga16 = loadFont(fontDir + "/" + textFontFile);
    auto fonts = std::make_unique<ConsoleFonts>();
    // A glyph a font lacks is best borrowed from the font nearest in height.
    fonts->ega = buildCp437Glyphs(14, {&vga14, &vga16, &vga8});
    fonts->cga = buildCp437Glyphs(8, {&vga8, &vga14, &vga16});
    fonts->text = buildCp437Glyphs(16, {&vga16, &vga14, &vga8});
    return *loaded.emplace(fontDir, std::move(fonts)).first->second;
}

}  // namespace platform
