// Where the screen goes in the window, and the window's first size.
#include <gtest/gtest.h>

#include "frontends/window/display_fit.h"

using window::fitImage;
using window::initialWindowSize;
using window::Rect;

TEST(WindowFit, ScreensKeepTheirShapeAndWholeScalesWhenTheyFill) {
    struct Case {
        int iw, ih, ww, wh;
        Rect want;
    };
    const Case cases[] = {
        // EGA at whole scales: every pixel a k x k square.
        {640, 350, 640, 350, {0, 0, 640, 350}},
        {640, 350, 1280, 700, {0, 0, 1280, 700}},
        {640, 350, 1920, 1080, {0, 15, 1920, 1050}},
        // A little wider than a whole multiple: the whole multiple, centred.
        {640, 350, 1300, 720, {10, 10, 1280, 700}},
        // CGA: 200 lines fill the height of a 4:3 picture.
        {640, 200, 640, 480, {0, 0, 640, 480}},
        {640, 200, 1280, 960, {0, 0, 1280, 960}},
        {640, 200, 1280, 700, {173, 0, 933, 700}},
        // The text screen in a window made for the EGA: as large as fits, shape kept.
        {640, 400, 1280, 700, {80, 0, 1120, 700}},
        // A window smaller than the screen: scaled down, shape kept.
        {640, 350, 320, 200, {0, 12, 320, 175}},
    };
    for (const Case& c : cases) {
        Rect r = fitImage(c.iw, c.ih, c.ww, c.wh);
        EXPECT_EQ(r.x, c.want.x) << c.iw << "x" << c.ih << " in " << c.ww << "x" << c.wh;
        EXPECT_EQ(r.y, c.want.y) << c.iw << "x" << c.ih << " in " << c.ww << "x" << c.wh;
        EXPECT_EQ(r.w, c.want.w) << c.iw << "x" << c.ih << " in " << c.ww << "x" << c.wh;
        EXPECT_EQ(r.h, c.want.h) << c.iw << "x" << c.ih << " in " << c.ww << "x" << c.wh;
    }
}

TEST(WindowFit, FirstWindowIsTheLargestWholeScaleOnTheDesktop) {
    struct Case {
        bool cga;
        int dw, dh, w, h;
    };
    const Case fixed[] = {
        {false, 1600, 1000, 1280, 700},  // 3x would be 1050 high, beyond 1000 less the title bar
        {false, 2560, 1440, 2560, 1400},
        {false, 1024, 768, 640, 350},
        {false, 800, 300, 640, 350},  // never below the screen's own size
        {true, 1920, 1080, 1280, 960},
        {true, 1024, 768, 640, 480},
    };
    for (const Case& c : fixed) {
        auto s = initialWindowSize(c.cga, c.dw, c.dh);
        EXPECT_EQ(s.w, c.w) << c.dw << "x" << c.dh;
        EXPECT_EQ(s.h, c.h) << c.dw << "x" << c.dh;
    }
    // With the skimmer's panel (224 pixels under the screen) the two together, at a whole scale.
    const Case panel[] = {
        {false, 1600, 1000, 640, 574},  // twice would be 1148 high
        {false, 1920, 1080, 640, 574},
        {false, 2560, 1440, 1280, 1148},
        {false, 800, 300, 640, 574},
        {true, 2560, 1600, 1280, 1408},
        {true, 1920, 1080, 640, 704},
    };
    for (const Case& c : panel) {
        auto s = initialWindowSize(c.cga, c.dw, c.dh, 224);
        EXPECT_EQ(s.w, c.w) << "panel, " << c.dw << "x" << c.dh;
        EXPECT_EQ(s.h, c.h) << "panel, " << c.dw << "x" << c.dh;
    }
}
