// The skimmer beside the station program in a real window: an X server of its own (Xvfb), the
// window found by xdotool, and its pixels read back with xwd as the text the panel under the PC's
// screen shows, character by character against the screen's own font.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/window/display_fit.h"
#include "platform/display/console_fonts.h"
#include "platform/runtime.h"
#include "support/cw_audio.h"
#include "support/test_support.h"
#include "support/xvfb_run.h"

using namespace xvfbrun;

namespace {

constexpr int panelColumns = 80, panelRows = 16, glyphHeight = 14;
constexpr uint32_t yellow = 0xFFFF55, grey = 0xAAAAAA, green = 0x55FF55;

struct PanelRow {
    std::string text;      // trailing blanks dropped
    uint32_t colour = 0;   // of its characters, 0 when the row is blank
    bool oneColour = true;
};

// Where the PC's screen (640x350) and the panel under it stand in a window of that size: the two
// as one picture 640 wide, fitted to the window as the screen alone would be.
struct Layout {
    window::Rect screen;
    int panelY = 0;
    double scale = 0;
};

Layout layoutIn(int windowW, int windowH, int panelH) {
    Layout l;
    const window::Rect all = window::fitImage(640, 350 + panelH, windowW, windowH);
    l.scale = double(all.w) / 640;
    l.screen = window::Rect{all.x, all.y, all.w, int(std::lround(350 * l.scale))};
    l.panelY = all.y + l.screen.h;
    return l;
}

// The pixel of the picture shown at (x, y) of a picture `scale` times bigger placed at (x0, y0).
uint32_t shownPixel(const Picture& window, int x0, int y0, double scale, int x, int y) {
    const int wx = x0 + int((x + 0.5) * scale), wy = y0 + int((y + 0.5) * scale);
    if (wx < 0 || wy < 0 || wx >= window.width || wy >= window.height) return 0xFFFFFFFF;
    return window.at(wx, wy);
}

// The panel's rows as text: each 8x14 cell matched against the glyphs of code page 437 ('?' when
// none matches).
std::vector<PanelRow> readPanel(const Picture& window, const Layout& l, const platform::Cp437Glyphs& font) {
    std::vector<PanelRow> rows(panelRows);
    for (int r = 0; r < panelRows; ++r) {
        PanelRow& row = rows[size_t(r)];
        for (int c = 0; c < panelColumns; ++c) {
            uint8_t bits[glyphHeight] = {};
            for (int y = 0; y < glyphHeight; ++y)
                for (int x = 0; x < 8; ++x) {
                    const uint32_t p = shownPixel(window, l.screen.x, l.panelY, l.scale, c * 8 + x, r * glyphHeight + y);
                    if (p == 0) continue;
                    bits[y] |= uint8_t(0x80 >> x);
                    if (row.colour == 0) row.colour = p;
                    else if (p != row.colour) row.oneColour = false;
                }
            char ch = '?';
            for (int code = 32; code < 127; ++code)
                if (std::equal(bits, bits + glyphHeight, font.glyph(uint8_t(code)))) {
                    ch = char(code);
                    break;
                }
            row.text += ch;
        }
        while (!row.text.empty() && row.text.back() == ' ') row.text.pop_back();
    }
    return rows;
}

// The rows under the " Spots" title, none when the title is not there.
std::vector<std::string> spotRows(const std::vector<PanelRow>& rows) {
    std::vector<std::string> spots;
    bool under = false;
    for (const PanelRow& row : rows) {
        if (under && !row.text.empty()) spots.push_back(row.text.substr(1));
        if (row.text == " Spots") under = true;
    }
    return spots;
}

const char* stationConfig =
    "300 'pacing count\r\n1 '\r\n1 '\r\n1 '\r\n1 '\r\n0 '\r\nIK0TST '\r\nMARIO '\r\nROMA '\r\nno '\r\nCQ '\r\n";

}  // namespace

// A pileup of three stations heard from a file in the window: the panel lists each signal with
// its pitch, speed, SNR and the text last decoded, and under them the spots the program also
// printed, while the PC's screen above it stays as a run without the skimmer shows it.
TEST(WindowUnderXvfb, TheSkimmersViewListsTheSignalsBesideTheSpots) {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        ASSERT_TRUE(haveTool(tool)) << tool << " is missing: run scripts/setup (xvfb, xdotool, x11-apps)";
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    dir.write("title.script", "wait 500\nscreenshot title.png\n");
    ASSERT_EQ(testsupport::runDidah(dir.path(), "--display=none --virtual-time --script=title.script"), 0);
    const Picture title = readPng(dir.path() + "/title.png");
    ASSERT_EQ(title.width, 640);
    ASSERT_EQ(title.height, 350);

    struct Sent {
        const char* call;
        double hz, wpm, snrDb;
        const char* spot;  // the spot's start: the dial plus the pitch, the call
    };
    const std::vector<Sent> sent = {{"K1ABC", 700, 26, 15, "DX de IK0TST-#:  14000.7  K1ABC"},
                                    {"DL5XYZ", 1250, 20, 12, "DX de IK0TST-#:  14001.2  DL5XYZ"},
                                    {"JA1QRP", 1900, 32, 18, "DX de IK0TST-#:  14001.9  JA1QRP"}};
    cwaudio::PileupOptions o;
    o.seconds = 120;
    o.seed = 7;
    for (const Sent& s : sent) {
        cwaudio::Station st;
        st.call = s.call;
        st.text = std::string("CQ TEST ") + s.call + " " + s.call + " TEST";
        st.toneHz = s.hz;
        st.wpm = s.wpm;
        st.snr500Db = s.snrDb;
        st.repeatPauseSeconds = 2;
        o.stations.push_back(st);
    }
    const cwaudio::Pileup p = cwaudio::generatePileup(o);
    std::string error;
    ASSERT_TRUE(cwaudio::writeAudio(dir.path() + "/band.wav", p.samples, p.sampleRate, &error)) << error;
    const platform::Cp437Glyphs& font = platform::consoleFonts(platform::MachineConfig{}.fontDir).ega;
    ASSERT_EQ(font.height, glyphHeight);

    Child xvfb;
    const int number = startXvfb(xvfb);
    ASSERT_GE(number, 0) << "Xvfb did not start";
    const std::string display = ":" + std::to_string(number);
    const std::string x = "DISPLAY=" + display + " ";
    // A file alone runs as fast as it can, without a screen: the window is asked for.
    std::vector<std::string> args = {"--skimmer", "--audio-in=band.wav", "--dial=14000", "--display=window"};
    args.insert(args.end(), kNoDevices.begin(), kNoDevices.end());
    Child didah;
    startDidah(didah, dir.path(), display, dir.path() + "/window.log", args);
    const std::string windowId = awaitDidahWindow(x);
    ASSERT_FALSE(windowId.empty()) << "no window titled DIDAH; log: " << dir.read("window.log");

    // Opened for the screen and the panel together (on Xvfb's 1600x1000, at scale 1), the window
    // shows each of their pixels as one of its own.
    const int wantW = 640, wantH = 350 + panelRows * glyphHeight;
    // The file plays in real time beside the station program: polled until every station is spotted.
    Picture shot;
    Layout layout;
    std::vector<PanelRow> rows;
    auto allSpotted = [&] {
        shot = parseXwd(shell(x + "xwd -silent -id " + windowId + " 2>/dev/null"));
        if (shot.width != wantW || shot.height != wantH) return false;
        layout = layoutIn(shot.width, shot.height, panelRows * glyphHeight);
        rows = readPanel(shot, layout, font);
        int found = 0;
        for (const Sent& s : sent)
            for (const std::string& spot : spotRows(rows)) found += spot.rfind(s.spot, 0) == 0;
        return found == int(sent.size());
    };
    std::string shown;
    const bool spotted = eventually(allSpotted, 150);
    for (const PanelRow& row : rows) shown += row.text + "\n";
    ASSERT_TRUE(spotted) << "window " << shot.width << "x" << shot.height << ", panel:\n"
                         << shown << "log: " << dir.read("window.log");
    EXPECT_EQ(layout.scale, 1.0);

    // The PC's screen above the panel is the title page, pixel for pixel.
    int wrong = 0;
    for (int py = 0; py < 350; ++py)
        for (int px = 0; px < 640; ++px)
            wrong += shownPixel(shot, layout.screen.x, layout.screen.y, layout.scale, px, py) != title.at(px, py);
    EXPECT_EQ(wrong, 0) << "pixels of the title page differ above the panel";

    // The titles in yellow, the signals in grey, the spots in green.
    EXPECT_EQ(rows[0].text, " Signals heard: 3") << shown;
    EXPECT_EQ(rows[0].colour, yellow) << shown;
    EXPECT_EQ(rows[10].text, " Spots") << shown;
    EXPECT_EQ(rows[10].colour, yellow) << shown;
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(rows[size_t(r)].colour, grey) << rows[size_t(r)].text;
        EXPECT_TRUE(rows[size_t(r)].oneColour) << rows[size_t(r)].text;
    }
    for (int r = 4; r < 10; ++r) EXPECT_EQ(rows[size_t(r)].text, "") << shown;
    for (int r = 11; r < panelRows; ++r) {
        if (!rows[size_t(r)].text.empty()) {
            EXPECT_EQ(rows[size_t(r)].colour, green) << rows[size_t(r)].text;
        }
    }

    // Each signal's row: its pitch within 50 Hz, its speed within 15 %, its SNR within 3 dB of
    // what was sent, and its call in the text last decoded.
    for (const Sent& s : sent) {
        bool seen = false;
        for (int r = 1; r <= 3; ++r) {
            int hz = 0, wpm = 0, snr = 0, used = 0;
            if (std::sscanf(rows[size_t(r)].text.c_str(), " %d Hz %d WPM %d dB%n", &hz, &wpm, &snr, &used) != 3) continue;
            if (std::abs(hz - s.hz) > 50) continue;
            seen = true;
            EXPECT_NEAR(wpm, s.wpm, 0.15 * s.wpm) << rows[size_t(r)].text;
            EXPECT_NEAR(snr, s.snrDb, 3) << rows[size_t(r)].text;
            EXPECT_NE(rows[size_t(r)].text.find(s.call, size_t(used)), std::string::npos) << rows[size_t(r)].text;
        }
        EXPECT_TRUE(seen) << s.call << " has no row of its own:\n" << shown;
    }

    // The spots in the panel are the lines the program printed, the latest last.
    const std::string log = dir.read("window.log");
    for (const std::string& spot : spotRows(rows))
        EXPECT_NE(log.find(spot + "\n"), std::string::npos) << spot << " was not printed; log:\n" << log;

    // An interrupt ends the run cleanly, the file still playing.
    kill(didah.pid, SIGINT);
    EXPECT_EQ(didah.wait(), 0) << dir.read("window.log");
}

// Beside the station, a rig that cannot be reached leaves both without it: the message says so
// for the skimmer too, and its spots are at the audio pitch alone.
TEST(WindowUnderXvfb, AnUnreachableRigBesideTheStationIsSaidForTheSkimmerToo) {
    for (const char* tool : {"Xvfb", "xdotool"})
        ASSERT_TRUE(haveTool(tool)) << tool << " is missing: run scripts/setup (xvfb, xdotool)";
    testsupport::TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    cwaudio::PileupOptions o;
    o.seconds = 30;
    cwaudio::Station st;
    st.call = "K1ABC";
    st.text = "CQ TEST K1ABC K1ABC TEST";
    st.toneHz = 700;
    st.wpm = 25;
    st.snr500Db = 15;
    st.repeatPauseSeconds = 2;
    o.stations.push_back(st);
    const cwaudio::Pileup p = cwaudio::generatePileup(o);
    std::string error;
    ASSERT_TRUE(cwaudio::writeAudio(dir.path() + "/band.wav", p.samples, p.sampleRate, &error)) << error;
    Child xvfb;
    const int number = startXvfb(xvfb);
    ASSERT_GE(number, 0) << "Xvfb did not start";
    const std::string display = ":" + std::to_string(number);
    // Port 1 on this machine: nobody listens there.
    std::vector<std::string> args = {"--skimmer", "--audio-in=band.wav", "--rig=2,127.0.0.1:1", "--display=window"};
    args.insert(args.end(), kNoDevices.begin(), kNoDevices.end());
    Child didah;
    startDidah(didah, dir.path(), display, dir.path() + "/window.log", args);
    const bool spotted = eventually([&] { return dir.read("window.log").find("DX de ") != std::string::npos; }, 60);
    const std::string log = dir.read("window.log");
    ASSERT_TRUE(spotted) << log;
    EXPECT_NE(log.find("; the station runs without the rig, and the skimmer's spots are at the audio pitch alone\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("      0.7  K1ABC "), std::string::npos) << log;
    kill(didah.pid, SIGINT);
    EXPECT_EQ(didah.wait(), 0) << dir.read("window.log");
}
