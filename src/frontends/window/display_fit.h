// Where the screen goes in the window: its shape on the PC's monitor and its scale.
#pragma once

namespace window {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// How tall one pixel of an image of that size stands on the monitor, in widths: the CGA's
// 640x200 filled a 4:3 monitor (pixels 2.4 times as tall as wide); the EGA's 640x350 and the
// 640x400 text screen are shown with square pixels.
double pixelAspect(int imageWidth, int imageHeight);

// The window's first size: the screen of that adapter (cga false: 640x350, true: 640x200) and
// under it a panel `panelHeight` pixels high (the skimmer's, 0 for none), at the largest whole
// scale that fits the desktop's usable area, at least 1.
struct Size {
    int w = 0, h = 0;
};
Size initialWindowSize(bool cga, int desktopWidth, int desktopHeight, int panelHeight = 0);

// The rectangle of a window of windowWidth x windowHeight that shows the image, centred, with
// its shape kept. A whole multiple is taken when it fills most of the space (crisp pixels);
// otherwise the largest size that fits.
Rect fitImage(int imageWidth, int imageHeight, int windowWidth, int windowHeight);

}  // namespace window
