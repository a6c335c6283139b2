#include "frontends/window/display_fit.h"

#include <algorithm>
#include <cmath>

namespace window {

namespace {
// Room for the window's title bar and borders, which the desktop adds to the size we ask for.
constexpr int decorationHeight = 40;
// A whole scale is kept while it loses at most this share of the size that would fit.
constexpr double wholeScaleShare = 0.9;
}  // namespace

double pixelAspect(int imageWidth, int imageHeight) {
    if (imageWidth == 640 && imageHeight == 200) return 2.4;
    return 1.0;
}

Size initialWindowSize(bool cga, int desktopWidth, int desktopHeight, int panelHeight) {
    const int w = 640;
    const int h = (cga ? 480 : 350) + std::max(panelHeight, 0);
    int scale = std::min(desktopWidth / w, (desktopHeight - decorationHeight) / h);
    scale = std::max(scale, 1);
    return Size{w * scale, h * scale};
}

Rect fitImage(int imageWidth, int imageHeight, int windowWidth, int windowHeight) {
    Rect r;
    if (imageWidth <= 0 || imageHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return r;
    const double shownHeight = imageHeight * pixelAspect(imageWidth, imageHeight);
    const double fit = std::min(windowWidth / static_cast<double>(imageWidth), windowHeight / shownHeight);
    double scale = fit;
    const double whole = std::floor(fit);
    if (whole >= 1 && whole >= wholeScaleShare * fit) scale = whole;
    r.w = std::max(1, static_cast<int>(std::lround(imageWidth * scale)));
    r.h = std::max(1, static_cast<int>(std::lround(shownHeight * scale)));
    r.w = std::min(r.w, windowWidth);
    r.h = std::min(r.h, windowHeight);
    r.x = (windowWidth - r.w) / 2;
    r.y = (windowHeight - r.h) / 2;
    return r;
}

}  // namespace window
