/*
 * Draws the skimmer's view as an RGB picture on a grid of character cells. The picture starts
 * black and put sets only the lit pixels of each glyph, so nothing needs clearing between rows.
 * Lists too long for their rows are cut: the signals keep their first entries, the spots their
 * last.
 */
#include "frontends/window/skimmer_panel_image.h"

#include <algorithm>
#include <string>
#include <vector>

namespace window {

namespace {

constexpr int signalRows = 10;  // the title and nine signals
constexpr uint8_t titleRgb[3] = {255, 255, 85}, textRgb[3] = {170, 170, 170}, spotRgb[3] = {85, 255, 85};

// Text past panelColumns is cut off, but row is not checked: callers keep it below panelRows.
void put(platform::ScreenImage& image, const platform::Cp437Glyphs& font, int row, const std::string& text,
         const uint8_t* rgb) {
    const int h = font.height;
    for (int c = 0; c < panelColumns && c < int(text.size()); ++c) {
        const uint8_t* glyph = font.glyph(static_cast<uint8_t>(text[size_t(c)]));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 8; ++x)
                if (glyph[y] & (0x80 >> x)) {
                    // With 14-line glyphs, the top left pixel of row 1, column 2 is at (14 * 640 +
                    // 16) * 3 = 26928.
                    const size_t at = (size_t(row * h + y) * size_t(image.width) + size_t(c * 8 + x)) * 3;
                    std::copy(rgb, rgb + 3, image.rgb.begin() + long(at));
                }
    }
}

}  // namespace

platform::ScreenImage skimmerPanelImage(const platform::SkimmerView& view, const platform::Cp437Glyphs& font) {
    platform::ScreenImage image;
    image.width = panelColumns * 8;
    image.height = panelRows * font.height;
    image.rgb.assign(size_t(image.width) * size_t(image.height) * 3, 0);
    put(image, font, 0, " Signals heard: " + std::to_string(view.signals.size()), titleRgb);
    for (int i = 0; i + 1 < signalRows && i < int(view.signals.size()); ++i)
        put(image, font, i + 1, " " + view.signals[size_t(i)], textRgb);
    put(image, font, signalRows, " Spots", titleRgb);
    const int spotRows = panelRows - signalRows - 1;
    // Five rows are left, so of 8 spots numbers 3 to 7 are shown. Comparing first keeps the
    // unsigned difference from wrapping when there are fewer.
    const size_t from = view.spots.size() > size_t(spotRows) ? view.spots.size() - size_t(spotRows) : 0;
    for (size_t i = from; i < view.spots.size(); ++i)
        put(image, font, signalRows + 1 + int(i - from), " " + view.spots[i], spotRgb);
    return image;
}

}  // namespace window
