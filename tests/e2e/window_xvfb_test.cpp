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

using testsupport::runDidah;
using testsupport::TempDir;

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

Picture readPng(const std::string& path) {
    Picture pic;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    image.format = PNG_FORMAT_RGB;
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgb.data(), 0, nullptr)) pic = Picture{};
    return pic;
}

uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t{static_cast<uint8_t>(s[at])} << 24) | (uint32_t{static_cast<uint8_t>(s[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(s[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(s[at + 3])};
}

// An xwd dump (ZPixmap, 24 or 32 bits a pixel, true colour) as RGB.
Picture parseXwd(const std::string& s) {
    Picture pic;
    if (s.size() < 100) return pic;
    const uint32_t headerSize = be32(s, 0), format = be32(s, 8), width = be32(s, 16), height = be32(s, 20);
    const uint32_t byteOrder = be32(s, 28), bitsPerPixel = be32(s, 44), bytesPerLine = be32(s, 48);
    const uint32_t masks[3] = {be32(s, 56), be32(s, 60), be32(s, 64)};
    const uint32_t colours = be32(s, 76);
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) return pic;
    const size_t data = headerSize + static_cast<size_t>(colours) * 12;
    if (s.size() < data + static_cast<size_t>(bytesPerLine) * height) return pic;
    pic.width = static_cast<int>(width);
    pic.height = static_cast<int>(height);
    pic.rgb.resize(static_cast<size_t>(width) * height * 3);
    const size_t bytes = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = data + static_cast<size_t>(y) * bytesPerLine + x * bytes;
            uint32_t v = 0;
            for (size_t b = 0; b < bytes; ++b) {
                uint32_t byte = static_cast<uint8_t>(s[at + b]);
                v |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bytes - 1 - b));
            }
            for (int c = 0; c < 3; ++c) {
                uint32_t m = masks[c];
                int shift = 0;
                while (m && !(m & 1)) {
                    m >>= 1;
                    ++shift;
                }
                pic.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = static_cast<uint8_t>((v >> shift) & 0xFF);
            }
        }
    }
    return pic;
}

std::string shell(const std::string& cmd, int* status = nullptr) {
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

bool haveTool(const char* tool) {
    int status = 0;
    shell(std::string("command -v ") + tool + " >/dev/null 2>&1", &status);
    return status == 0;
}

// A child process with its own process group, ended by its id when the test is done.
struct Child {
    pid_t pid = -1;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    // Waits for the exit and returns its status (-1 when killed by a signal).
    int wait() {
        int st = 0;
        waitpid(pid, &st, 0);
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    // True once the child has ended; its exit status then goes to *status (-1: a signal).
    bool ended(int* status) {
        int st = 0;
        if (pid <= 0 || waitpid(pid, &st, WNOHANG) != pid) return false;
        pid = -1;
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return true;
    }
};

// Starts Xvfb on a display it picks itself; returns the display's number, -1 on failure.
int startXvfb(Child& server) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    server.pid = fork();
    if (server.pid == 0) {
        setpgid(0, 0);
        // A server left behind by a killed test would keep its display and whatever it inherited.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], 3);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? -1 : std::stoi(number);
}

// The ports and the speaker the window runs with: none of them, unless a test names its own.
const std::vector<std::string> kNoDevices = {"--com1=none", "--com2=none", "--lpt1=none", "--lpt2=none", "--speaker=none"};

void startDidah(Child& child, const std::string& dir, const std::string& display, const std::string& log,
                const std::vector<std::string>& devices = kNoDevices) {
    // Everything is made before the fork: the child of a process with other threads running (the
    // port watcher) may only call what allocates nothing until it execs.
    std::vector<std::string> env;
    std::string asan;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) asan = entry.substr(13);
        else if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0) env.push_back(entry);
    }
    env.push_back("DISPLAY=" + display);
    // The desktop's libraries (the bus, the GL driver) keep a few allocations to the end;
    // in a sanitizer build their leak report would hide the exit status tested here.
    env.push_back("ASAN_OPTIONS=" + (asan.empty() ? asan : asan + ":") + "detect_leaks=0");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // No --display: with a display there, the window is the default.
    std::vector<char*> argv{const_cast<char*>(DIDAH_BINARY)};
    for (const std::string& a : devices) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    child.pid = fork();
    if (child.pid == 0) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0) _exit(126);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        execve(DIDAH_BINARY, argv.data(), envp.data());
        _exit(127);
    }
}

// Polls `probe` until it gives true or the generous deadline passes; the program's speed is
// not what is tested.
template <class F>
bool eventually(F probe, int seconds = 90) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (probe()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return probe();
}

// The id of the window titled DIDAH... on the display x ("DISPLAY=:N "), once it shows; empty
// when it never does.
std::string awaitDidahWindow(const std::string& x) {
    std::string windowId;
    eventually([&] {
        windowId = shell(x + "xdotool search --name '^DIDAH' 2>/dev/null | head -1");
        while (!windowId.empty() && (windowId.back() == '\n' || windowId.back() == ' ')) windowId.pop_back();
        return !windowId.empty();
    });
    return windowId;
}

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
