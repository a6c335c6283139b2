// The window: shows the screen the program thread hands over and feeds the keyboard back.
#pragma once

#include <memory>
#include <string>

#include "frontends/window/window_link.h"

namespace window {

// True when a display is there (DISPLAY or WAYLAND_DISPLAY set) and SDL can open it with the
// desktop's own video drivers (or the one SDL_VIDEODRIVER names); otherwise false with the
// reason in `why`. When it is there, SDL's video stays open for the window.
bool displayAvailable(std::string* why);

class SdlWindow {
public:
    // Opens the window titled "DIDAH" (and the station line), sized for the adapter's screen and,
    // with `skimmerPanel`, the skimmer's panel under it. Throws std::runtime_error when it cannot.
    SdlWindow(WindowLink& link, bool cga, bool skimmerPanel = false);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // The window's event loop, on the thread that opened it: presents frames and posts keys
    // until the program has ended. Closing the window asks the program to end.
    void run();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace window
