// The program in an X server of its own: Xvfb started on a display it picks, the program
// started in it, its window found by xdotool and its pixels read back with xwd.
#pragma once

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace xvfbrun {

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

// A PNG as RGB; empty when it cannot be read.
inline Picture readPng(const std::string& path) {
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

inline uint32_t be32(const std::string& s, size_t at) {
    return (uint32_t{static_cast<uint8_t>(s[at])} << 24) | (uint32_t{static_cast<uint8_t>(s[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(s[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(s[at + 3])};
}

// An xwd dump (ZPixmap, 24 or 32 bits a pixel, true colour) as RGB.
inline Picture parseXwd(const std::string& s) {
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

inline std::string shell(const std::string& cmd, int* status = nullptr) { return testsupport::commandOutput(cmd, status); }

inline bool haveTool(const char* tool) {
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
inline int startXvfb(Child& server) {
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
inline const std::vector<std::string> kNoDevices = {"--com1=none", "--com2=none", "--lpt1=none", "--lpt2=none", "--speaker=none"};

// The program in the display, from the folder dir, its output in log; args follow its name (the
// ports and the speaker by default).
inline void startDidah(Child& child, const std::string& dir, const std::string& display, const std::string& log,
                       const std::vector<std::string>& args = kNoDevices) {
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
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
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
inline bool eventually(F probe, int seconds = 90) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (probe()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return probe();
}

// The id of the window titled DIDAH... on the display x ("DISPLAY=:N "), once it shows; empty
// when it never does.
inline std::string awaitDidahWindow(const std::string& x) {
    std::string windowId;
    eventually([&] {
        // The mapped window only: the toolkit may hold another of the same name that xwd cannot read.
        windowId = shell(x + "xdotool search --onlyvisible --name '^DIDAH' 2>/dev/null | head -1");
        while (!windowId.empty() && (windowId.back() == '\n' || windowId.back() == ' ')) windowId.pop_back();
        return !windowId.empty();
    });
    return windowId;
}

}  // namespace xvfbrun
