// The skimmer's view as the front ends draw it: the terminal's rows under the station line and
// the window's panel under the screen.
#include <gtest/gtest.h>

#include <string>

#include "frontends/terminal/skimmer_panel.h"
#include "frontends/window/skimmer_panel_image.h"
#include "platform/display/console_fonts.h"
#include "platform/runtime.h"

namespace {

platform::SkimmerView sample(int spots) {
    platform::SkimmerView v;
    v.signals = {"  702 Hz  24 WPM  12 dB  CQ TEST K1ABC K1ABC", " 1400 Hz  31 WPM   7 dB  TU 5NN"};
    for (int i = 0; i < spots; ++i)
        v.spots.push_back("DX de I0ABC-#:  14000.7  K" + std::to_string(i) + "ABC        CW 12 dB 24 WPM CQ      1200Z");
    v.version = 1;
    return v;
}

TEST(SkimmerPanel, TerminalSideBySideOrStacked) {
    // Wide: the signals on the left, the newest spots on the right, every row the width.
    std::vector<std::string> rows = terminal::skimmerPanelRows(sample(30), 140, 12);
    ASSERT_EQ(rows.size(), 12u);
    for (const std::string& r : rows) EXPECT_EQ(r.size(), 140u);
    EXPECT_EQ(rows[0].rfind(" Signals heard: 2", 0), 0u);
    EXPECT_NE(rows[0].find(" Spots"), std::string::npos);
    EXPECT_NE(rows[1].find("702 Hz"), std::string::npos);
    EXPECT_NE(rows[2].find("TU 5NN"), std::string::npos);
    EXPECT_NE(rows[11].find("K29ABC"), std::string::npos);  // the latest at the bottom
    EXPECT_EQ(rows[11].find("K18ABC"), std::string::npos);
    EXPECT_NE(rows[1].find("K19ABC"), std::string::npos);  // as many as there are rows for
    // Narrow: the signals, then the spots under them.
    rows = terminal::skimmerPanelRows(sample(3), 80, 9);
    ASSERT_EQ(rows.size(), 9u);
    for (const std::string& r : rows) EXPECT_EQ(r.size(), 80u);
    EXPECT_EQ(rows[0].rfind(" Signals heard: 2", 0), 0u);
    EXPECT_EQ(rows[5].rfind(" Spots", 0), 0u);
    EXPECT_NE(rows[8].find("K2ABC"), std::string::npos);
    // No room: nothing drawn.
    EXPECT_TRUE(terminal::skimmerPanelRows(sample(3), 80, 1).empty());
}

TEST(SkimmerPanel, WindowPanelUnderTheScreen) {
    const platform::Cp437Glyphs& font = platform::consoleFonts(platform::MachineConfig{}.fontDir).ega;
    const platform::ScreenImage image = window::skimmerPanelImage(sample(8), font);
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, window::panelRows * 14);
    // A row of text has lit pixels where its characters are and none past its end.
    auto lit = [&](int row, int fromCol, int toCol) {
        int n = 0;
        for (int y = row * 14; y < row * 14 + 14; ++y)
            for (int x = fromCol * 8; x < toCol * 8; ++x)
                if (image.rgb[(size_t(y) * 640 + size_t(x)) * 3 + 1] != 0) ++n;
        return n;
    };
    EXPECT_GT(lit(0, 0, 17), 0);   // " Signals heard: 2"
    EXPECT_EQ(lit(0, 20, 80), 0);
    EXPECT_GT(lit(1, 0, 44), 0);   // the first signal
    EXPECT_EQ(lit(3, 0, 80), 0);   // only two signals
    EXPECT_GT(lit(15, 0, 68), 0);  // the latest spot on the last row
    EXPECT_EQ(lit(15, 70, 80), 0);
}

}  // namespace
