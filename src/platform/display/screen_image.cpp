// Pictures of the screen: RGB pixels for the window, PNG files for the user.
#include <png.h>

#include <cstring>
#include <stdexcept>

#include "platform/display/video_memory.h"

namespace platform {

using display::video;

namespace {

void putRgb(uint8_t* out, uint32_t rgb) {
    out[0] = static_cast<uint8_t>(rgb >> 16);
    out[1] = static_cast<uint8_t>(rgb >> 8);
    out[2] = static_cast<uint8_t>(rgb);
}

// The text screen has no framebuffer: its picture is drawn from the cells, 8x16 glyphs in each
// cell's colour on black, as the VGA shows it.
ScreenImage textScreenImage() {
    // The mode is Text from program start, but the fonts arrive only with resetVideo.
    if (!video.fonts) throw std::logic_error("the screen is pictured before the machine is reset");
    const Cp437Glyphs& font = video.fonts->text;
    ScreenImage image;
    image.width = textCols * 8;
    image.height = textRows * font.height;
    // Filling with 0 paints the black background, so the loops write just the set bits of each
    // glyph.
    image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
    for (int row = 1; row <= textRows; ++row) {
        for (int col = 1; col <= textCols; ++col) {
            size_t cell = display::cellIndex(row, col);
            const uint8_t* glyph = font.glyph(video.chars[cell]);
            uint32_t fg = paletteColour(ScreenMode::Text, video.colours[cell]);
            for (int y = 0; y < font.height; ++y) {
                size_t py = static_cast<size_t>((row - 1) * font.height + y);
                // Three bytes a pixel, rows packed without gaps. With 16-row glyphs, row 2, column
                // 3, y 5 is pixel row 21 and starts at (21 * 640 + 16) * 3 = 40368.
                uint8_t* out = &image.rgb[(py * image.width + (col - 1) * 8) * 3];
                for (int x = 0; x < 8; ++x, out += 3)
                    if (glyph[y] & (0x80 >> x)) putRgb(out, fg);
            }
        }
    }
    return image;
}

}  // namespace

// On a graphics screen the picture comes from the framebuffer, text included, since putCell draws
// its glyphs there. The palette is looked up once for the 16 indices instead of once a pixel.
ScreenImage screenImage() {
    if (video.mode == ScreenMode::Text) return textScreenImage();
    ScreenImage image;
    image.width = video.width;
    image.height = video.height;
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    std::array<uint32_t, 16> colours;
    for (int i = 0; i < 16; ++i) colours[i] = paletteColour(video.mode, static_cast<uint8_t>(i));
    uint8_t* out = image.rgb.data();
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x, out += 3)
            putRgb(out, colours[video.pixels[static_cast<size_t>(y) * frameWidth + x] & 0x0F]);
    return image;
}

void writeScreenshot(const std::string& path) {
    ScreenImage picture = screenImage();
    png_image png;
    // libpng's simplified interface requires the control structure to be zeroed, its opaque
    // pointer included, before the version and the sizes are set.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(picture.width);
    png.height = static_cast<png_uint_32>(picture.height);
    png.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that the rows are packed, as screenImage lays them out. A
    // result of 0 means failure, with the reason in png.message.
    if (!png_image_write_to_file(&png, path.c_str(), 0, picture.rgb.data(), 0, nullptr)) {
        std::string why = png.message;
        png_image_free(&png);
        throw std::runtime_error("cannot write the screenshot " + path + ": " + why);
    }
}

}  // namespace platform
