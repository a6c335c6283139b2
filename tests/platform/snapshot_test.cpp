// The text snapshot and the pictures of the screen (RGB for the window, PNG files).
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/display/video_memory.h"
#include "platform/runtime.h"

namespace {

using namespace platform;

// Each test starts from a reset EGA adapter with the default fonts. The reset leaves the screen in
// text mode, which the tests that set no mode rely on.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override { detail::resetVideo(VideoAdapter::Ega, MachineConfig{}.fontDir); }

    // The newline that ends the text adds no empty last line, so the count is that of the real
    // lines.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    static std::string pngPath(const std::string& name) {
        // The process id keeps test processes running at the same time from overwriting each
        // other's files.
        return (std::filesystem::temp_directory_path() /
                ("didah-shot-" + std::to_string(::getpid()) + "-" + name + ".png"))
            .string();
    }
    // Pixels are three bytes each, rows from the top down without padding. The index is not
    // checked, so compare the picture's size before calling this.
    static std::array<uint8_t, 3> rgbAt(const ScreenImage& image, int x, int y) {
        const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// Reads a PNG back as 8-bit RGB.
ScreenImage readPng(const std::string& path) {
    png_image png;
    // libpng's simplified API wants the structure zeroed and the version set before the first
    // call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    ScreenImage image;
    // A failed read returns an empty picture of width 0, which then fails the caller's comparison.
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    // Choosing the format between the two calls makes libpng convert to RGB. PNG_IMAGE_SIZE
    // depends on it, so the buffer can only be sized afterwards.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb = std::move(rgb);
    return image;
}

TEST_F(SnapshotTest, HasTheModeLineTextColoursAndSeparator) {
    setScreenMode(ScreenMode::Ega);
    locate(12, 1);
    setColour(2);
    print("cq");
    setColour(4);
    print("de");
    std::vector<std::string> l = lines(textSnapshot());
    // One mode line, 25 rows of text, the separator and 25 rows of colours. Row r is l[r] and its
    // colours are l[26 + r], so row 12 has its colours in l[38].
    ASSERT_EQ(l.size(), 52u);
    EXPECT_EQ(l[0], "mode EGA cursor 12 5");
    EXPECT_EQ(l[12], "cqde" + std::string(76, ' '));
    EXPECT_EQ(l[1], std::string(80, ' '));
    EXPECT_EQ(l[26], "--");
    // One hex digit per cell: two cells in colour 2, two in 4, and untouched cells in 'f', the
    // colour they have in this mode.
    EXPECT_EQ(l[27 + 11], "2244" + std::string(76, 'f'));
    EXPECT_EQ(l[27], std::string(80, 'f'));
    EXPECT_EQ(textSnapshot().back(), '\n');
}

TEST_F(SnapshotTest, NamesEveryModeAndTheCursor) {
    struct Case {
        ScreenMode mode;
        const char* line;
        char colour;
    };
    // The last character is the colour of an untouched cell, which differs by mode. It is checked
    // on l[51], the colours of row 25.
    const Case cases[] = {{ScreenMode::Text, "mode TEXT cursor 25 80", '7'},
                          {ScreenMode::Cga, "mode CGA cursor 25 80", '1'},
                          {ScreenMode::Ega, "mode EGA cursor 25 80", 'f'}};
    for (const Case& c : cases) {
        setScreenMode(c.mode);
        locate(25, 80);
        std::vector<std::string> l = lines(textSnapshot());
        EXPECT_EQ(l[0], c.line);
        EXPECT_EQ(l[51], std::string(80, c.colour));
    }
}

TEST_F(SnapshotTest, ShowsCodePage437AsUtf8) {
    setColour(10);
    // The length is given because the string begins with a NUL, which would otherwise end it at
    // once. The nine bytes fill nine cells, and 71 blanks complete the row of 80, though the UTF-8
    // line is longer in bytes.
    print(std::string("\x00\x01\x7f\x85\x8a\x9c\xdb\xff|", 9));
    std::vector<std::string> l = lines(textSnapshot());
    EXPECT_EQ(l[1], " \u263a\u2302\u00e0\u00e8\u00a3\u2588\u00a0|" + std::string(71, ' '));
    // Colour 10 is the digit 'a', and the tenth cell keeps the text default, 7.
    EXPECT_EQ(l[27].substr(0, 10), "aaaaaaaaa7");
}

TEST_F(SnapshotTest, PngOfTheEgaScreenHasItsPixelsAndPalette) {
    setScreenMode(ScreenMode::Ega);
    setColour(4);
    pset(300, 200);
    setColour(14);
    pset(639, 349);
    locate(2, 2);
    print("A");
    const std::string path = pngPath("ega");
    writeScreenshot(path);
    ScreenImage png = readPng(path);
    ScreenImage live = screenImage();
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 350);
    // The file must hold exactly what the window shows. The pixels below then check that shared
    // picture against known colours, including the last one in the corner.
    EXPECT_TRUE(png.rgb == live.rgb);
    EXPECT_EQ(rgbAt(png, 300, 200), (std::array<uint8_t, 3>{0xAA, 0x00, 0x00}));
    EXPECT_EQ(rgbAt(png, 639, 349), (std::array<uint8_t, 3>{0xFF, 0xFF, 0x55}));
    // EGA cells are 8 by 14 pixels, so row 2, column 2 begins at x 8, y 14.
    EXPECT_EQ(rgbAt(png, 8 + 3, 14 + 7), (std::array<uint8_t, 3>{0xFF, 0xFF, 0x55}));  // bar of the A
    EXPECT_EQ(rgbAt(png, 0, 0), (std::array<uint8_t, 3>{0, 0, 0}));
    std::filesystem::remove(path);
}

TEST_F(SnapshotTest, PngOfTheCgaScreenIsBlackAndWhite) {
    setScreenMode(ScreenMode::Cga);
    // No colour is set, so this draws in the mode's default, white. Its black neighbour shows that
    // just one pixel was lit.
    pset(639, 199);
    const std::string path = pngPath("cga");
    writeScreenshot(path);
    ScreenImage png = readPng(path);
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 200);
    EXPECT_EQ(rgbAt(png, 639, 199), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(rgbAt(png, 638, 199), (std::array<uint8_t, 3>{0, 0, 0}));
    std::filesystem::remove(path);
}

TEST_F(SnapshotTest, TextScreenIsPicturedFromItsCellsWith8x16Glyphs) {
    // The 8x16 'A' of the VGA.
    constexpr std::array<uint8_t, 16> vgaA = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                              0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
    locate(25, 80);
    setColour(12);
    print("\r");
    locate(25, 80);
    print("A");  // wraps and scrolls: the A ends on row 24, column 80
    ScreenImage image = screenImage();
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            // The high bit is the leftmost pixel: 0xFE lights seven and leaves the eighth dark.
            bool lit = vgaA[y] & (0x80 >> x);
            auto want = lit ? std::array<uint8_t, 3>{0xFF, 0x55, 0x55} : std::array<uint8_t, 3>{0, 0, 0};
            // Column 80 begins at 79 * 8 = 632 and row 24 at 23 * 16 = 368.
            ASSERT_EQ(rgbAt(image, 632 + x, 23 * 16 + y), want) << x << "," << y;
        }
    const std::string path = pngPath("text");
    writeScreenshot(path);
    EXPECT_TRUE(readPng(path).rgb == image.rgb);
    std::filesystem::remove(path);
}

TEST_F(SnapshotTest, AnUnwritableScreenshotThrowsWithItsPath) {
    // The directory does not exist, so the file cannot be created. The message has to name the
    // path.
    const std::string path = "/nonexistent-dir/shot.png";
    try {
        writeScreenshot(path);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

}  // namespace
