// PSF console fonts: both file versions, their Unicode tables, gzip, and the code-page-437 glyphs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/display/console_fonts.h"
#include "platform/display/psf_font.h"
#include "platform/display/video_memory.h"
#include "platform/runtime.h"

namespace {

using namespace platform;

// Builds small PSF fonts in memory, where each glyph's rows can be worked out from its number, and
// checks what the parser and the code-page mapping make of them. The same bytes then go through
// temporary files to test reading, and cut or altered copies must be refused. The later tests use
// the real fonts in the machine's default font directory, so they need those files installed. They
// follow the path from directory to loaded fonts to video reset, including what an error says and
// what survives a failed reset.
const std::string systemFonts = MachineConfig{}.fontDir;

// Low byte first, whatever the host's byte order. The braces make a string of exactly four
// characters, so zero bytes are kept: le32(32) is 0x20 and three zeros.
std::string le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
std::string le16(uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// Three glyphs two rows high: glyph g has rows g*16+1 and g*16+2.
// Glyph 0 is 'A'; glyph 1 is e-acute, then a sequence e + combining acute (which names nothing);
// glyph 2 is 'B' and 'b'.
std::string psf2Font() {
    std::string f = "\x72\xb5\x4a\x86";
    // Version 0, header size 32, flags 1 (a Unicode table follows), 3 glyphs, 2 bytes per glyph,
    // height 2, width 8. With the magic this fills bytes 0 to 31; the damage cases below rely on
    // these offsets.
    f += le32(0) + le32(32) + le32(1) + le32(3) + le32(2) + le32(2) + le32(8);
    for (int g = 0; g < 3; ++g) f += {static_cast<char>(g * 16 + 1), static_cast<char>(g * 16 + 2)};
    f += "A\xff";
    // The literal is split after \xfe because a hex escape takes all hex digits that follow, and
    // the letter e is one.
    f += "\xc3\xa9\xfe" "e\xcc\x81\xff";
    f += "Bb\xff";
    return f;
}

// 256 glyphs one row high (glyph g's row is g); with a table when `table` is true, in which
// glyph 65 is U+0041 and glyph 66 is U+0042 and, in a sequence, U+0043.
std::string psf1Font(bool table) {
    std::string f = "\x36\x04";
    f += static_cast<char>(table ? 0x02 : 0x00);
    f += '\x01';
    for (int g = 0; g < 256; ++g) f += static_cast<char>(g);
    // Without a table the font ends here, after 4 header bytes and 256 glyph bytes.
    if (!table) return f;
    for (int g = 0; g < 256; ++g) {
        if (g == 65) f += le16(0x41);
        if (g == 66) f += le16(0x42) + le16(0xFFFE) + le16(0x43) + le16(0x301);
        // A glyph with no characters still needs its terminator, since entries belong to glyphs by
        // order alone.
        f += le16(0xFFFF);
    }
    return f;
}

// The process id keeps test processes running at the same time out of each other's files; within
// one process the names must differ.
std::string tempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("didah-font-" + std::to_string(::getpid()) + "-" + name)).string();
}

// Returns void because the ASSERT macros need it; a failed one leaves only this helper, and the
// calling test goes on.
void writeGzip(const std::string& path, const std::string& bytes) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(gzwrite(f, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
    // Closing writes out what zlib still holds, so the file is complete only after this.
    gzclose(f);
}

TEST(PsfFont, ReadsVersion2WithItsUnicodeTable) {
    PsfFont font = parsePsf(psf2Font());
    EXPECT_EQ(font.width, 8);
    EXPECT_EQ(font.height, 2);
    EXPECT_EQ(font.glyphCount, 3);
    // Glyph 2, second row: 2*16+2 = 34.
    EXPECT_EQ(font.row(2, 1), 34);
    EXPECT_EQ(font.glyphFor(U'A'), 0);
    EXPECT_EQ(font.glyphFor(U'\u00e9'), 1);
    EXPECT_EQ(font.glyphFor(U'B'), 2);
    EXPECT_EQ(font.glyphFor(U'b'), 2);
    EXPECT_EQ(font.glyphFor(U'e'), std::nullopt);  // only part of a sequence
}

TEST(PsfFont, ReadsVersion1WithAndWithoutUnicodeTable) {
    PsfFont withTable = parsePsf(psf1Font(true));
    EXPECT_EQ(withTable.glyphCount, 256);
    // Rows must come back unsigned: the byte for 200 would be -56 as a signed char.
    EXPECT_EQ(withTable.row(200, 0), 200);
    EXPECT_TRUE(withTable.hasUnicodeTable);
    EXPECT_EQ(withTable.glyphFor(U'A'), 65);
    EXPECT_EQ(withTable.glyphFor(U'B'), 66);
    // U+0043 stands only after the 0xFFFE sequence mark, so it names no glyph by itself.
    EXPECT_EQ(withTable.glyphFor(U'C'), std::nullopt);

    PsfFont plain = parsePsf(psf1Font(false));
    EXPECT_FALSE(plain.hasUnicodeTable);
    EXPECT_EQ(plain.row(255, 0), 255);
}

TEST(PsfFont, RefusesDamagedData) {
    const std::string psf1 = psf1Font(true), psf2 = psf2Font();
    // Each entry breaks one thing. Of the 50 bytes of the version 2 font, 34 keep the header and
    // just one glyph, and 49 lose only the last terminator. Offset 20 holds the glyph size, where
    // 3 contradicts two rows of one byte, and offset 24 holds the height.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not a font", "GIF89a........"},
        {"psf1 header cut", psf1.substr(0, 3)},
        {"psf1 glyphs cut", psf1.substr(0, 100)},
        {"psf1 table cut", psf1.substr(0, psf1.size() - 3)},
        {"psf2 header cut", psf2.substr(0, 20)},
        {"psf2 glyphs cut", psf2.substr(0, 34)},
        {"psf2 table cut", psf2.substr(0, psf2.size() - 1)},
        {"psf2 zero height", psf2.substr(0, 24) + le32(0) + psf2.substr(28)},
        {"psf2 wrong glyph size", psf2.substr(0, 20) + le32(3) + psf2.substr(24)},
    };
    for (const auto& [name, bytes] : cases) EXPECT_THROW(parsePsf(bytes), std::runtime_error) << name;
}

TEST(PsfFont, ReadsGzippedAndPlainFiles) {
    const std::string gz = tempPath("a.psf.gz"), plain = tempPath("a.psf");
    writeGzip(gz, psf2Font());
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before it is read below.
    std::ofstream(plain, std::ios::binary) << psf2Font();
    EXPECT_EQ(readMaybeGzipped(gz), psf2Font());
    EXPECT_EQ(readMaybeGzipped(plain), psf2Font());
    EXPECT_THROW(readMaybeGzipped(tempPath("missing.psf.gz")), std::runtime_error);
    std::remove(gz.c_str());
    std::remove(plain.c_str());
}

TEST(Cp437Glyphs, TakesGlyphsThroughUnicodeAndStretchesBorrowedOnes) {
    PsfFont tall = parsePsf(psf2Font());  // two rows: 'A', e-acute (code 130), 'B'
    PsfFont small = parsePsf(psf1Font(true));
    // The order of the fonts is their priority. A two-row glyph stretched to four takes source row
    // y*2/4, that is 0, 0, 1, 1, which gives 1, 1, 2, 2 for 'A'.
    Cp437Glyphs glyphs = buildCp437Glyphs(4, {&tall, &small});
    const uint8_t* a = glyphs.glyph('A');
    EXPECT_EQ((std::array<uint8_t, 4>{a[0], a[1], a[2], a[3]}), (std::array<uint8_t, 4>{1, 1, 2, 2}));
    // Code 130 is e-acute, glyph 1 of the tall font; the last row comes from its second row, 16+2
    // = 18.
    EXPECT_EQ(glyphs.glyph(130)[3], 18);
    // 'C' is in neither table: blank. 'B' comes from the first font that has it.
    EXPECT_EQ(glyphs.glyph('C')[0], 0);
    // Glyph 2 of the tall font starts with 2*16+1 = 33; the small font would have given 66.
    EXPECT_EQ(glyphs.glyph('B')[0], 33);
    EXPECT_EQ(glyphs.glyph(0)[0], 0);  // code 0 is blank whatever the font holds
}

TEST(Cp437Glyphs, AFontWithoutTableIsInCodePageOrder) {
    PsfFont plain = parsePsf(psf1Font(false));
    Cp437Glyphs glyphs = buildCp437Glyphs(1, {&plain});
    // With one row per glyph and row value g for glyph g, the row read back is the number of the
    // glyph chosen. Codes above 127 show that the order holds for the upper half too.
    for (int code : {1, 65, 219, 254}) EXPECT_EQ(glyphs.glyph(static_cast<uint8_t>(code))[0], code);
}

TEST(ConsoleFonts, EveryVisibleCodeHasAGlyphInEveryHeight) {
    const ConsoleFonts& fonts = consoleFonts(systemFonts);
    for (const Cp437Glyphs* glyphs : {&fonts.ega, &fonts.cga, &fonts.text}) {
        for (int code = 0; code < 256; ++code) {
            bool blank = true;
            // Stays true only if all rows are zero; one lit pixel makes the glyph visible.
            for (int y = 0; y < glyphs->height; ++y) blank = blank && glyphs->glyph(static_cast<uint8_t>(code))[y] == 0;
            bool wantBlank = code == 0 || code == 32 || code == 255;
            EXPECT_EQ(blank, wantBlank) << "height " << glyphs->height << " code " << code;
        }
    }
    EXPECT_EQ(fonts.ega.height, 14);
    EXPECT_EQ(fonts.cga.height, 8);
    EXPECT_EQ(fonts.text.height, 16);
}

TEST(ConsoleFonts, AnEmptyGlyphIsFilledFromAnotherFont) {
    // Uni2-VGA14 has an empty pilcrow (code 20); the 8x16 one is taken, squeezed to 14 rows.
    const ConsoleFonts& fonts = consoleFonts(systemFonts);
    PsfFont vga16 = parsePsf(readMaybeGzipped(systemFonts + "/Uni2-VGA16.psf.gz"));
    int glyph = vga16.glyphFor(0xB6).value();
    // Squeezing drops rows: y = 6 takes source row 6, y = 7 takes 8 and y = 13 takes 14, so rows 7
    // and 15 are left out.
    for (int y = 0; y < 14; ++y) EXPECT_EQ(fonts.ega.glyph(20)[y], vga16.row(glyph, y * 16 / 14)) << y;
}

TEST(ConsoleFonts, LoadedOnceForADirectory) {
    // Compares addresses, not contents: the second call must return the very same object.
    EXPECT_EQ(&consoleFonts(systemFonts), &consoleFonts(systemFonts));
}

TEST(ConsoleFonts, CodesAreMappedThroughUnicodeNotByPosition) {
    const ConsoleFonts& fonts = consoleFonts(systemFonts);
    PsfFont vga14 = parsePsf(readMaybeGzipped(systemFonts + "/Uni2-VGA14.psf.gz"));
    struct Case {
        uint8_t code;
        char32_t ch;
    };
    // The font keeps these away from their code-page positions: the smiley, the house, the
    // right pointer (drawn as a triangle), the heart, the double exclamation mark.
    const Case cases[] = {{1, 0x263A}, {127, 0x2302}, {16, 0x25B6}, {3, 0x2665}, {19, 0x203C}};
    for (const Case& c : cases) {
        std::optional<int> glyph = vga14.glyphFor(c.ch);
        ASSERT_TRUE(glyph) << int(c.code);
        // If the glyph sat at its code's own position, mapping by position would pass as well and
        // the case would prove nothing.
        ASSERT_NE(*glyph, c.code);
        for (int y = 0; y < 14; ++y) ASSERT_EQ(fonts.ega.glyph(c.code)[y], vga14.row(*glyph, y)) << int(c.code);
    }
}

TEST(ConsoleFonts, AMissingFontNamesTheFileAndThePackage) {
    const std::string dir = tempPath("nofonts");
    std::filesystem::create_directories(dir);
    try {
        detail::resetVideo(VideoAdapter::Ega, dir);
        // Records the failure without leaving the test, so the directory is still removed below.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        std::string message = e.what();
        EXPECT_NE(message.find(dir + "/Uni2-VGA14.psf.gz"), std::string::npos) << message;
        EXPECT_NE(message.find("console-setup-linux"), std::string::npos) << message;
    }
    std::filesystem::remove_all(dir);
}

TEST(ConsoleFonts, ADamagedFontNamesTheFile) {
    const std::string dir = tempPath("badfonts");
    std::filesystem::create_directories(dir);
    for (const char* name : {"Uni2-VGA14.psf.gz", "Uni2-VGA8.psf.gz", "Uni2-VGA16.psf.gz"})
        std::filesystem::copy_file(systemFonts + "/" + name, dir + "/" + name);
    // Replaces the good copy with a valid gzip stream whose contents are no font, so unpacking
    // succeeds and parsing has to fail. The other two fonts stay intact, which ties the name in
    // the message to this file.
    writeGzip(dir + "/Uni2-VGA8.psf.gz", "not a font at all");
    try {
        consoleFonts(dir);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        std::string message = e.what();
        EXPECT_NE(message.find(dir + "/Uni2-VGA8.psf.gz"), std::string::npos) << message;
        EXPECT_NE(message.find("console-setup-linux"), std::string::npos) << message;
    }
    std::filesystem::remove_all(dir);
}

TEST(ConsoleFonts, AFailedResetLeavesTheScreenAsItWas) {
    detail::resetVideo(VideoAdapter::Ega, systemFonts);
    setScreenMode(ScreenMode::Ega);
    print("still here");
    // Asks for another adapter as well as a bad directory, so a reset that switched adapters
    // before loading the fonts would be caught by the checks that follow.
    EXPECT_THROW(detail::resetVideo(VideoAdapter::Cga, "/nonexistent-font-dir"), std::runtime_error);
    EXPECT_EQ(screenMode(), ScreenMode::Ega);
    EXPECT_EQ(screenRow(1).substr(0, 10), "still here");
    EXPECT_NO_THROW(setScreenMode(ScreenMode::Ega));  // the adapter is still the EGA
}

}  // namespace
