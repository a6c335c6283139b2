// The program in a real window: an X server of its own (Xvfb), keys typed by xdotool, and the
// window's pixels read back with xwd and held against the PNG of the same screen from a headless
// run of the same keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/hardware_run.h"
#include "support/test_support.h"
#include "support/window_close.h"
#include "support/xvfb_run.h"

using testsupport::runDidah;
using testsupport::TempDir;
using namespace xvfbrun;

namespace {

// Focuses the window, then runs xdotool with args; its text is read as UTF-8 whatever the
// caller's locale.
void xdotoolInto(const std::string& x, const std::string& windowId, const std::string& args) {
    shell(x + "xdotool windowfocus --sync " + windowId + " 2>/dev/null");
    shell(x + "LC_ALL=C.UTF-8 xdotool " + args + " 2>/dev/null");
}

// Whether the window shows `expected` at a whole scale; the scale found goes to *scale.
bool showsAtScale(const Picture& window, const Picture& expected, int* scale, std::string* why) {
    if (expected.width == 0 || window.width == 0) {
        *why = "no picture";
        return false;
    }
    if (window.width % expected.width != 0 || window.height % expected.height != 0 ||
        window.width / expected.width != window.height / expected.height) {
        *why = "window " + std::to_string(window.width) + "x" + std::to_string(window.height) +
               " is no whole multiple of " + std::to_string(expected.width) + "x" + std::to_string(expected.height);
        return false;
    }
    const int k = window.width / expected.width;
    *scale = k;
    int wrong = 0;
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            if (window.at(x, y) != expected.at(x / k, y / k)) ++wrong;
    *why = std::to_string(wrong) + " pixels differ at scale " + std::to_string(k);
    return wrong == 0;
}

const char* stationConfig =
    "300 'pacing count\r\n1 '\r\n1 '\r\n1 '\r\n1 '\r\n0 '\r\nIK0TST '\r\nMARIO '\r\nROMA '\r\nno '\r\nCQ '\r\n";

}  // namespace

TEST(WindowUnderXvfb, ShowsTheSamePixelsAsTheHeadlessRunAndTakesTypedKeys) {
    // CI installs these with scripts/setup; without them the test must not pass quietly.
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        ASSERT_TRUE(haveTool(tool)) << tool << " is missing: run scripts/setup (xvfb, xdotool, x11-apps)";

    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    // The same keys in a headless run give the pictures the window must show.
    dir.write("keys.script",
              "wait 500\nscreenshot title.png\nkey Space\nwait 2000\nscreenshot modes.png\nkey 1\nwait 3000\n"
              "screenshot rx.png\nkey F7\nwait 500\ntype cq èàù £\nwait 500\nscreenshot memo.png\n");
    ASSERT_EQ(runDidah(dir.path(), "--display=none --virtual-time --script=keys.script"), 0);
    const Picture title = readPng(dir.path() + "/title.png"), modes = readPng(dir.path() + "/modes.png");
    const Picture rx = readPng(dir.path() + "/rx.png"), memo = readPng(dir.path() + "/memo.png");
    ASSERT_EQ(title.width, 640);
    ASSERT_EQ(rx.height, 350);
    ASSERT_NE(title.rgb, modes.rgb);
    ASSERT_NE(rx.rgb, memo.rgb);

    Child xvfb;
    const int number = startXvfb(xvfb);
    ASSERT_GE(number, 0) << "Xvfb did not start";
    const std::string display = ":" + std::to_string(number);
    const std::string x = "DISPLAY=" + display + " ";

    Child didah;
    startDidah(didah, dir.path(), display, dir.path() + "/window.log");
    const std::string windowId = awaitDidahWindow(x);
    ASSERT_FALSE(windowId.empty()) << "no window titled DIDAH; log: " << dir.read("window.log");

    auto capture = [&] { return parseXwd(shell(x + "xwd -silent -id " + windowId + " 2>/dev/null")); };
    auto expectShown = [&](const Picture& expected, const char* what) {
        int scale = 0;
        std::string why;
        bool same = eventually([&] { return showsAtScale(capture(), expected, &scale, &why); });
        EXPECT_TRUE(same) << what << ": " << why;
        // A 1600x1000 desktop has room for the EGA screen twice over.
        EXPECT_EQ(scale, 2) << what;
        return same;
    };
    auto keys = [&](const std::string& args) { xdotoolInto(x, windowId, args); };

    ASSERT_TRUE(expectShown(title, "title"));
    keys("key space");
    ASSERT_TRUE(expectShown(modes, "mode page"));
    keys("key 1");
    ASSERT_TRUE(expectShown(rx, "reception in mode 1"));
    keys("key F7");
    keys("type --delay 50 'cq èàù £'");
    ASSERT_TRUE(expectShown(memo, "line typed after F7, Italian letters included"));

    // Enter ends the line; Esc, N and S leave the program, which ends by itself with status 0.
    keys("key Return");
    keys("key Escape");
    keys("key n");
    keys("key s");
    int status = -2;
    ASSERT_TRUE(eventually([&] { return didah.ended(&status); })) << "the program did not end; log: " << dir.read("window.log");
    EXPECT_EQ(status, 0) << dir.read("window.log");
}

TEST(WindowUnderXvfb, AnInterruptEndsTheRunCleanly) {
    for (const char* tool : {"Xvfb", "xdotool"})
        ASSERT_TRUE(haveTool(tool)) << tool << " is missing: run scripts/setup (xvfb, xdotool)";
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    Child xvfb;
    const int number = startXvfb(xvfb);
    ASSERT_GE(number, 0) << "Xvfb did not start";
    const std::string display = ":" + std::to_string(number);
    Child didah;
    startDidah(didah, dir.path(), display, dir.path() + "/window.log");
    const std::string x = "DISPLAY=" + display + " ";
    ASSERT_TRUE(eventually([&] { return !shell(x + "xdotool search --name '^DIDAH' 2>/dev/null").empty(); }));
    // An interrupt from the shell that started the program ends the run without asking; on the
    // title page there is nothing to save.
    kill(didah.pid, SIGINT);
    EXPECT_EQ(didah.wait(), 0) << dir.read("window.log");
}

TEST(WindowUnderXvfb, ClosingOpensTheExitDialogueAndClosingAgainSavesTheLogs) {
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
        ASSERT_TRUE(haveTool(tool)) << tool << " is missing: run scripts/setup (xvfb, xdotool, x11-apps)";
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    // The reception screen the window must show before F6 is pressed (the key events are on).
    dir.write("keys.script", "wait 500\nkey Space\nwait 2000\nkey 1\nwait 3000\nscreenshot rx.png\n");
    ASSERT_EQ(runDidah(dir.path(), "--display=none --virtual-time --script=keys.script"), 0);
    const Picture rx = readPng(dir.path() + "/rx.png");
    ASSERT_EQ(rx.height, 350);

    Child xvfb;
    const int number = startXvfb(xvfb);
    ASSERT_GE(number, 0) << "Xvfb did not start";
    const std::string display = ":" + std::to_string(number);
    const std::string x = "DISPLAY=" + display + " ";
    Child didah;
    startDidah(didah, dir.path(), display, dir.path() + "/window.log");
    const std::string windowId = awaitDidahWindow(x);
    ASSERT_FALSE(windowId.empty()) << "no window titled DIDAH; log: " << dir.read("window.log");
    auto keys = [&](const std::string& args) { xdotoolInto(x, windowId, args); };
    auto close = [&] { return testsupport::requestWindowClose(display, std::stoul(windowId)); };

    keys("key space");
    keys("key 1");
    int scale = 0;
    std::string why;
    ASSERT_TRUE(eventually([&] {
        return showsAtScale(parseXwd(shell(x + "xwd -silent -id " + windowId + " 2>/dev/null")), rx, &scale, &why);
    })) << why;
    // Keyed text goes into the text log as it is typed.
    keys("key F6");
    keys("type --delay 50 'paris'");
    std::this_thread::sleep_for(std::chrono::seconds(1));

    ASSERT_TRUE(close()) << "no close request could be sent (X11 client library missing from the build?)";
    // The exit dialogue waits for its answer: the run goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int status = -2;
    ASSERT_FALSE(didah.ended(&status)) << "the first close ended the run; log: " << dir.read("window.log");
    ASSERT_TRUE(close());
    ASSERT_TRUE(eventually([&] { return didah.ended(&status); })) << "the second close did not end the run";
    EXPECT_EQ(status, 0) << dir.read("window.log");
    EXPECT_NE(dir.read("DATI0.CW").find("PARIS"), std::string::npos) << dir.read("DATI0.CW");
    EXPECT_NE(dir.read("window.log").find("didah: asked to end again while the exit dialogue was open: the text log "
                                          "saved in DATI0.CW"),
              std::string::npos)
        << dir.read("window.log");
}

TEST(WindowUnderXvfb, TitleCarriesTheStationLineAndEscOpensTheDialogueWithNumLockOn) {
    for (const char* tool : {"Xvfb", "xdotool"})
        ASSERT_TRUE(haveTool(tool)) << tool << " is missing: run scripts/setup (xvfb, xdotool)";
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    Child xvfb;
    const int number = startXvfb(xvfb);
    ASSERT_GE(number, 0) << "Xvfb did not start";
    const std::string display = ":" + std::to_string(number);
    const std::string x = "DISPLAY=" + display + " ";
    Child didah;
    startDidah(didah, dir.path(), display, dir.path() + "/window.log");
    const std::string windowId = awaitDidahWindow(x);
    ASSERT_FALSE(windowId.empty()) << "no window titled DIDAH; log: " << dir.read("window.log");
    std::string title;
    auto titleShows = [&](const std::string& text) {
        return eventually([&] {
            title = shell(x + "xdotool getwindowname " + windowId + " 2>/dev/null");
            return title.find(text) != std::string::npos;
        });
    };
    auto keys = [&](const std::string& args) { xdotoolInto(x, windowId, args); };

    // At the title screen: what the page asks in English, each port DIDAH.CFG uses, and what
    // start-up made of DIDAH.CFG.
    EXPECT_TRUE(titleShows("DIDAH - Title page: any key goes on to the mode page | COM1 not connected | LPT1 not "
                           "connected | DIDAH.CFG read: all 11 values, pacing count \"300\""))
        << title;
    keys("key space");
    EXPECT_TRUE(titleShows("DIDAH - Mode page, choose the input: 1 a tone on the serial port's DSR")) << title;
    // Receiving in mode 1: the speeds in WPM beside the units, at the 5 ms tick of count 300.
    keys("key 1");
    EXPECT_TRUE(titleShows("DIDAH - Receiving | RX 12 WPM (unit 20) | TX 12 WPM (unit 20) | "
                           "COM1 not connected | LPT1 not connected | F1 help pages"))
        << title;
    // The help pages say which they are, with the recent notices.
    keys("key F1");
    EXPECT_TRUE(titleShows("DIDAH - Help page 1 of 4, the function keys")) << title;
    EXPECT_TRUE(titleShows("recent notices, newest first: DIDAH.CFG read")) << title;
    keys("key space");
    EXPECT_TRUE(titleShows("DIDAH - Receiving")) << title;
    keys("key F10");
    EXPECT_TRUE(titleShows("Receiving | RX 11 WPM (unit 21) | TX 11 WPM (unit 21)")) << title;
    keys("key F6");
    EXPECT_TRUE(titleShows("DIDAH - Transmitting | RX 11 WPM")) << title;
    keys("key F6");
    EXPECT_TRUE(titleShows("DIDAH - Receiving | RX 11 WPM")) << title;

    // Caps Lock still keeps Esc from the exit dialogue, as on the PC, and the title says why.
    keys("key Caps_Lock");
    keys("key Escape");
    EXPECT_TRUE(titleShows("Caps Lock is on: Esc does not open the exit dialogue")) << title;
    keys("key Caps_Lock");
    // Caps Lock off, the notice no longer holds and leaves the title.
    EXPECT_TRUE(eventually([&] {
        title = shell(x + "xdotool getwindowname " + windowId + " 2>/dev/null");
        return title.find("Caps Lock is on") == std::string::npos && title.find("Receiving") != std::string::npos;
    })) << title;

    // Num Lock, which desktops switch on at login, does not: Esc, N and S leave the program.
    keys("key Num_Lock");
    keys("key Escape");
    EXPECT_TRUE(titleShows("DIDAH - Exit dialogue: save what was kept? S = yes, N = no")) << title;
    keys("key y");
    EXPECT_TRUE(titleShows("Y is no answer here: S (sì) saves what was kept, N does not")) << title;
    keys("key n");
    EXPECT_TRUE(titleShows("DIDAH - Exit dialogue: S = quit, any other key = carry on")) << title;
    keys("key s");
    int status = -2;
    ASSERT_TRUE(eventually([&] { return didah.ended(&status); }, 30))
        << "Esc with Num Lock on did not open the exit dialogue; title: " << title << "; log: " << dir.read("window.log");
    EXPECT_EQ(status, 0) << dir.read("window.log");
}

TEST(WindowUnderXvfb, ClosingTheWindowWhileTransmittingTakesTheRealPortOffTheAir) {
    for (const char* tool : {"Xvfb", "xdotool"})
        ASSERT_TRUE(haveTool(tool)) << tool << " is missing: run scripts/setup (xvfb, xdotool)";
    std::string why;
    hwtest::LineWatcher watch(&why);
    if (!why.empty()) GTEST_SKIP() << why;
    TempDir dir;
    dir.write("DIDAH.CFG", stationConfig);
    Child xvfb;
    const int number = startXvfb(xvfb);
    ASSERT_GE(number, 0) << "Xvfb did not start";
    const std::string display = ":" + std::to_string(number);
    const std::string x = "DISPLAY=" + display + " ";
    watch.start();
    Child didah;
    startDidah(didah, dir.path(), display, dir.path() + "/window.log",
               {"--com1=" + std::string(hwtest::kPort), "--com2=none", "--lpt1=none", "--lpt2=none", "--speaker=none"});
    const std::string windowId = awaitDidahWindow(x);
    ASSERT_FALSE(windowId.empty()) << "no window titled DIDAH; log: " << dir.read("window.log");
    auto keys = [&](const std::string& args) { xdotoolInto(x, windowId, args); };
    auto close = [&] { return testsupport::requestWindowClose(display, std::stoul(windowId)); };
    auto linesNow = [&] { return watch.current(); };

    keys("key space");
    keys("key 1");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    keys("key F6");
    keys("type --delay 20 'tttttttttttttttttttt'");
    ASSERT_TRUE(eventually([&] { return linesNow() == hwtest::kKeyDownPtt; })) << "no dash keyed";

    ASSERT_TRUE(close()) << "no close request could be sent (X11 client library missing from the build?)";
    // The dialogue asks with the transmitter off the air, and so it stays while it asks.
    ASSERT_TRUE(eventually([&] { return linesNow() == hwtest::kReceiving; })) << "PTT still on behind the dialogue";
    const size_t asked = watch.changes().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto during = watch.changes();
    for (size_t i = asked; i < during.size(); ++i) EXPECT_EQ(during[i].lines, hwtest::kReceiving) << "moved while asking";
    // N, then a key that carries on: PTT back on with the key up; the dashes waiting are gone.
    keys("key n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keys("key x");
    EXPECT_TRUE(eventually([&] { return linesNow() == hwtest::kKeyUpPtt; })) << "PTT did not come back";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(linesNow(), hwtest::kKeyUpPtt) << "keyed after carrying on";
    // Closed again: the dialogue asks again, off the air; closed once more while it asks, the run
    // ends.
    ASSERT_TRUE(close());
    ASSERT_TRUE(eventually([&] { return linesNow() == hwtest::kReceiving; }));
    ASSERT_TRUE(close());
    int status = -2;
    ASSERT_TRUE(eventually([&] { return didah.ended(&status); })) << "the second close did not end the run";
    EXPECT_EQ(status, 0) << dir.read("window.log");
    watch.stop();
    EXPECT_EQ(watch.current(), hwtest::kReceiving);
}
