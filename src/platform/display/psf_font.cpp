/*
 * Turns a console font file into a PsfFont in two steps: the file is read whole, inflated if need
 * be, and its bytes are then parsed by the PSF version their first bytes announce. Both parsers
 * keep one order: sizes from the header, then the bitmaps, then the Unicode table, which begins
 * where the bitmaps end. The glyph count must be set before the bitmaps are copied, since it gives
 * their length. Bad data ends in std::runtime_error, so no half-filled font is returned.
 */
#include "platform/display/psf_font.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform {

namespace {

// The casts to uint8_t keep bytes from 0x80 up from being sign-extended into the higher bits.
// Bytes 34 12 give 0x1234. The caller must have checked that both bytes exist.
uint32_t le16(std::string_view b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

void copyBitmaps(PsfFont& font, std::string_view bytes, size_t offset, size_t glyphBytes) {
    size_t total = glyphBytes * static_cast<size_t>(font.glyphCount);
    // The offset is tested first, so the subtraction cannot wrap, as a sum of offset and total
    // might for a large offset.
    if (offset > bytes.size() || bytes.size() - offset < total)
        throw std::runtime_error("the glyphs are cut short");
    font.bitmaps.assign(bytes.begin() + offset, bytes.begin() + offset + total);
}

// emplace leaves an existing entry alone, so a character listed again for a later glyph keeps the
// earlier one.
void addChar(PsfFont& font, char32_t ch, int glyph) { font.glyphOfChar.emplace(ch, glyph); }

// PSF1: a 4-byte header; the table gives each glyph 16-bit characters, 0xFFFE before the
// sequences (ignored: only single characters name a glyph), 0xFFFF at its end.
void parsePsf1(PsfFont& font, std::string_view bytes) {
    if (bytes.size() < 4) throw std::runtime_error("the header is cut short");
    uint8_t mode = static_cast<uint8_t>(bytes[2]);
    font.width = 8;
    font.height = static_cast<uint8_t>(bytes[3]);
    font.bytesPerRow = 1;
    font.glyphCount = (mode & 0x01) ? 512 : 256;
    font.hasUnicodeTable = (mode & 0x06) != 0;
    if (font.height == 0) throw std::runtime_error("the glyphs have no height");
    size_t offset = 4;
    copyBitmaps(font, bytes, offset, static_cast<size_t>(font.height));
    if (!font.hasUnicodeTable) return;
    // With 256 glyphs of 16 rows the table starts at 4 + 4096 = 4100.
    size_t at = offset + font.bitmaps.size();
    bool inSequence = false;
    // Only the end mark moves on to the next glyph, so a glyph without characters still needs its
    // 0xFFFF.
    for (int glyph = 0; glyph < font.glyphCount;) {
        if (at + 2 > bytes.size()) throw std::runtime_error("the Unicode table is cut short");
        uint32_t value = le16(bytes, at);
        at += 2;
        if (value == 0xFFFF) {
            ++glyph;
            inSequence = false;
        } else if (value == 0xFFFE) {
            inSequence = true;
        } else if (!inSequence) {
            addChar(font, value, glyph);
        }
    }
}

// One UTF-8 character at `at`; nullopt for a malformed one (its first byte is then skipped).
std::optional<char32_t> nextUtf8(std::string_view b, size_t& at) {
    uint8_t lead = static_cast<uint8_t>(b[at++]);
    int more;
    char32_t ch;
    if (lead < 0x80) return lead;
    // The lead byte tells how many continuation bytes follow, each adding six bits: E2 96 88
    // starts with 0x02, becomes 0x96 and ends as 0x2588.
    if ((lead & 0xE0) == 0xC0) { more = 1; ch = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { more = 2; ch = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { more = 3; ch = lead & 0x07; }
    else return std::nullopt;
    for (int i = 0; i < more; ++i) {
        if (at >= b.size()) return std::nullopt;
        uint8_t next = static_cast<uint8_t>(b[at]);
        // The offending byte is left unread, so a 0xFF or 0xFE that cuts a character short is
        // still seen by the table loop as a mark.
        if ((next & 0xC0) != 0x80) return std::nullopt;
        ch = ch << 6 | (next & 0x3F);
        ++at;
    }
    return ch;
}

// PSF2: a 32-byte header of little-endian words; the table gives each glyph UTF-8 characters,
// 0xFE before the sequences, 0xFF at its end.
void parsePsf2(PsfFont& font, std::string_view bytes) {
    if (bytes.size() < 32) throw std::runtime_error("the header is cut short");
    uint32_t headerSize = le32(bytes, 8);
    uint32_t flags = le32(bytes, 12);
    uint32_t length = le32(bytes, 16);
    uint32_t charSize = le32(bytes, 20);
    uint32_t height = le32(bytes, 24);
    uint32_t width = le32(bytes, 28);
    // These limits also bound the arithmetic below: at most 64 * 8 bytes a glyph and 65536 glyphs,
    // so the 32-bit size check cannot overflow and the int fields hold their values.
    if (width == 0 || height == 0 || width > 64 || height > 64 || length == 0 || length > 65536)
        throw std::runtime_error("the glyph sizes are out of range");
    font.width = static_cast<int>(width);
    font.height = static_cast<int>(height);
    // Rows are padded to whole bytes: a width of 9 takes 2.
    font.bytesPerRow = static_cast<int>((width + 7) / 8);
    if (charSize != height * static_cast<uint32_t>(font.bytesPerRow))
        throw std::runtime_error("the glyph size does not match its width and height");
    font.glyphCount = static_cast<int>(length);
    font.hasUnicodeTable = (flags & 0x01) != 0;
    // The bitmaps start where the header says it ends, not at a fixed byte 32, so a longer header
    // is stepped over.
    copyBitmaps(font, bytes, headerSize, charSize);
    if (!font.hasUnicodeTable) return;
    size_t at = headerSize + font.bitmaps.size();
    bool inSequence = false;
    for (int glyph = 0; glyph < font.glyphCount;) {
        if (at >= bytes.size()) throw std::runtime_error("the Unicode table is cut short");
        uint8_t byte = static_cast<uint8_t>(bytes[at]);
        if (byte == 0xFF) {
            ++at;
            ++glyph;
            inSequence = false;
        } else if (byte == 0xFE) {
            ++at;
            inSequence = true;
        } else {
            std::optional<char32_t> ch = nextUtf8(bytes, at);
            // A malformed character is dropped and the table read on, whereas a table that ends
            // too early throws.
            if (ch && !inSequence) addChar(font, *ch, glyph);
        }
    }
}

}  // namespace

std::optional<int> PsfFont::glyphFor(char32_t ch) const {
    auto it = glyphOfChar.find(ch);
    if (it == glyphOfChar.end()) return std::nullopt;
    return it->second;
}

PsfFont parsePsf(std::string_view bytes) {
    PsfFont font;
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x36 &&
        static_cast<uint8_t>(bytes[1]) == 0x04) {
        parsePsf1(font, bytes);
    } else if (bytes.size() >= 4 && static_cast<uint8_t>(bytes[0]) == 0x72 &&
               static_cast<uint8_t>(bytes[1]) == 0xB5 && static_cast<uint8_t>(bytes[2]) == 0x4A &&
               static_cast<uint8_t>(bytes[3]) == 0x86) {
        parsePsf2(font, bytes);
    } else {
        throw std::runtime_error("it is not a PSF font");
    }
    return font;
}

std::string readMaybeGzipped(const std::string& path) {
    // gzread passes an uncompressed file through as it is.
    errno = 0;
    gzFile file = gzopen(path.c_str(), "rb");
    // errno was cleared before the call, so zero here means the system gave no reason for the
    // failure.
    if (!file) throw std::runtime_error(errno ? std::strerror(errno) : "cannot open it");
    std::string data;
    char buffer[16384];
    for (;;) {
        int n = gzread(file, buffer, sizeof buffer);
        if (n < 0) {
            int code = 0;
            // The message is copied and errno read before gzclose, which frees the text gzerror
            // points to and may change errno.
            std::string why = gzerror(file, &code);
            if (code == Z_ERRNO) why = std::strerror(errno);
            gzclose(file);
            throw std::runtime_error(why);
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    gzclose(file);
    return data;
}

}  // namespace platform
