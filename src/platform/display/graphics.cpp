// Pixels and lines on the graphics screens. pset and point run twice a tick: plain array access.
#include <cstdlib>

#include "platform/display/video_memory.h"

namespace platform {

using display::video;

namespace {

// False on the text screen too, whose size is 0 x 0.
inline bool onScreen(int x, int y) {
    return static_cast<unsigned>(x) < static_cast<unsigned>(video.width) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(video.height);
}

inline void plot(int x, int y, uint8_t colour) {
    if (onScreen(x, y)) video.pixels[static_cast<size_t>(y) * frameWidth + x] = colour;
}

}  // namespace

void pset(int x, int y) { plot(x, y, video.colour); }

void preset(int x, int y) { plot(x, y, 0); }

int point(int x, int y) {
    if (video.mode == ScreenMode::Text) return 0;
    if (!onScreen(x, y)) return -1;
    return video.pixels[static_cast<size_t>(y) * frameWidth + x];
}

void drawLine(int x1, int y1, int x2, int y2, bool foreground) {
    if (video.mode == ScreenMode::Text) return;
    const uint8_t colour = foreground ? video.colour : 0;
    // Bresenham, both ends drawn.
    const long dx = std::labs(static_cast<long>(x2) - x1), dy = -std::labs(static_cast<long>(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    long err = dx + dy;
    int x = x1, y = y1;
    for (;;) {
        plot(x, y, colour);
        if (x == x2 && y == y2) break;
        long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

}  // namespace platform
