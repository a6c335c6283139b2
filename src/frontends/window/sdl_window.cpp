#include "frontends/window/sdl_window.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "frontends/window/display_fit.h"
#include "frontends/window/key_mapping.h"
#include "frontends/window/quiet_stderr.h"
#include "frontends/window/skimmer_panel_image.h"
#include "platform/skimmer_view.h"
#include "platform/station_line.h"

namespace window {

// The key mapping names keys by their HID usages; SDL's scancodes are the same numbers.
static_assert(SDL_SCANCODE_RETURN == hid::Enter && SDL_SCANCODE_ESCAPE == hid::Escape);
static_assert(SDL_SCANCODE_BACKSPACE == hid::Backspace && SDL_SCANCODE_TAB == hid::Tab);
static_assert(SDL_SCANCODE_F1 == hid::F1 && SDL_SCANCODE_F10 == hid::F10 && SDL_SCANCODE_F12 == hid::F12);
static_assert(SDL_SCANCODE_PRINTSCREEN == hid::PrintScreen && SDL_SCANCODE_PAUSE == hid::Pause);
static_assert(SDL_SCANCODE_INSERT == hid::Insert && SDL_SCANCODE_PAGEDOWN == hid::PageDown);
static_assert(SDL_SCANCODE_RIGHT == hid::Right && SDL_SCANCODE_UP == hid::Up);
static_assert(SDL_SCANCODE_KP_ENTER == hid::KeypadEnter && SDL_SCANCODE_RALT == hid::RightAlt);

namespace {

ModifierKeys modifierKeys() {
    const SDL_Keymod m = SDL_GetModState();
    ModifierKeys k;
    k.leftShift = m & KMOD_LSHIFT;
    k.rightShift = m & KMOD_RSHIFT;
    k.ctrl = m & KMOD_CTRL;
    k.alt = m & KMOD_LALT;
    k.capsLock = m & KMOD_CAPS;
    k.numLock = m & KMOD_NUM;
    return k;
}

}  // namespace

namespace {

// SDL falls back to its offscreen driver when the desktop's cannot open, and the program would
// run unseen: unless the user names a driver, only the desktop's own are tried.
void chooseVideoDrivers() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!asked || !*asked) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
}

}  // namespace

bool displayAvailable(std::string* why) {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((!x || !*x) && (!wayland || !*wayland) && (!asked || !*asked)) {
        *why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    chooseVideoDrivers();
    int failed = 0;
    {
        QuietStderr quiet;
        failed = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (failed != 0) {
        std::string named;
        if (x && *x) named = "DISPLAY=" + std::string(x);
        if (wayland && *wayland) named += (named.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland;
        // SDL's own words add nothing when they only say that no driver opened.
        const std::string sdl = SDL_GetError();
        const bool plain = sdl.size() >= 13 && sdl.compare(sdl.size() - 13, 13, "not available") == 0;
        *why = (named.empty() ? std::string("the display") : named) + " cannot be opened" + (plain ? "" : " (" + sdl + ")");
        return false;
    }
    // Left open for the window: an X server with no other client (Xvfb) resets when its last
    // connection closes, and the window's own open could then meet it mid-reset.
    return true;
}

struct SdlWindow::State {
    WindowLink& link;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    Uint32 wakeEvent = 0;
    platform::ScreenImage frame;
    uint8_t held = 0xFF, locks = 0xFF;  // as last posted; 0xFF: nothing posted yet
    std::string titleText;
    // The skimmer's view under the screen, once it has something to show.
    SDL_Texture* panel = nullptr;
    int panelW = 0, panelH = 0;
    uint64_t panelVersion = 0;

    explicit State(WindowLink& l) : link(l) {}

    // The title bar carries the station line: what the 80x25 screen has no room for.
    void updateTitle() {
        // Worked out at every turn of the loop: a notice that has waited its turn comes up with
        // no change to the record.
        const platform::StationStatus status = platform::stationStatus();
        const std::string line = platform::stationLineText(status, std::string::npos, platform::noticeClockNs());
        // The audio input's figures change the record often; the title only when its text does.
        std::string text = line.empty() ? "DIDAH" : "DIDAH - " + line;
        if (text == titleText) return;
        titleText = std::move(text);
        SDL_SetWindowTitle(window, titleText.c_str());
    }

    void updatePanel() {
        const platform::SkimmerView view = platform::skimmerView();
        if (view.version == 0 || view.version == panelVersion) return;
        panelVersion = view.version;
        platform::ScreenImage image;
        try {
            image = skimmerPanelImage(view, platform::consoleFonts(platform::MachineConfig{}.fontDir).ega);
        } catch (const std::exception&) {
            return;  // without the font there is no panel; the screen is as it was
        }
        if (!panel || image.width != panelW || image.height != panelH) {
            if (panel) SDL_DestroyTexture(panel);
            panel = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, image.width,
                                      image.height);
            panelW = image.width;
            panelH = image.height;
        }
        if (panel) SDL_UpdateTexture(panel, nullptr, image.rgb.data(), image.width * 3);
        present();
    }

    void postModifiers() {
        ModifierKeys k = modifierKeys();
        uint8_t h = heldBits(k), l = lockBits(k);
        if (h != held) link.postHeldModifiers(held = h);
        if (l != locks) link.postLocks(locks = l);
    }

    void present() {
        if (frame.width > 0 && (frame.width != textureW || frame.height != textureH)) {
            if (texture) SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                        frame.width, frame.height);
            textureW = frame.width;
            textureH = frame.height;
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (texture) {
            int w = 0, h = 0;
            SDL_GetRendererOutputSize(renderer, &w, &h);
            if (panel && frame.width > 0) {
                // The screen and the panel under it, as one picture 640 wide: the screen at the
                // height it stands on the monitor, the panel at the screen's scale.
                const int screenH = int(std::lround(frame.height * pixelAspect(frame.width, frame.height)));
                Rect all = fitImage(frame.width, screenH + panelH, w, h);
                const double scale = double(all.w) / frame.width;
                SDL_Rect top{all.x, all.y, all.w, int(std::lround(screenH * scale))};
                SDL_Rect below{all.x, top.y + top.h, int(std::lround(panelW * scale)), int(std::lround(panelH * scale))};
                SDL_RenderCopy(renderer, texture, nullptr, &top);
                SDL_RenderCopy(renderer, panel, nullptr, &below);
            } else {
                Rect r = fitImage(frame.width, frame.height, w, h);
                SDL_Rect dest{r.x, r.y, r.w, r.h};
                SDL_RenderCopy(renderer, texture, nullptr, &dest);
            }
        }
        SDL_RenderPresent(renderer);
    }

    void newFrame() {
        if (!link.takeFrame(frame)) return;
        if (frame.width != textureW || frame.height != textureH) present();  // makes the texture
        if (texture) SDL_UpdateTexture(texture, nullptr, frame.rgb.data(), frame.width * 3);
        present();
    }

    void toggleFullScreen() {
        bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    void handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                // The window stays: the exit dialogue may open in it.
                link.closeWindow();
                break;
            case SDL_KEYDOWN: {
                postModifiers();
                KeyDownResult r = keyDown(e.key.keysym.scancode, static_cast<char32_t>(e.key.keysym.sym), modifierKeys());
                if (r.kind == KeyDownResult::Kind::Press) link.postKey(r.key);
                else if (r.kind == KeyDownResult::Kind::ToggleFullScreen && !e.key.repeat) toggleFullScreen();
                break;
            }
            case SDL_KEYUP: postModifiers(); break;
            case SDL_TEXTINPUT:
                for (const platform::KeyPress& k : textPresses(e.text.text, modifierKeys())) link.postKey(k);
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // Keys released while another window has the focus are never reported:
                    // let go of them now, or the straight key of mode 3 would stay down.
                    link.postHeldModifiers(held = 0);
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    postModifiers();
                } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                           e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    present();
                }
                break;
            default:
                if (e.type == wakeEvent) newFrame();
                break;
        }
    }
};

SdlWindow::SdlWindow(WindowLink& link, bool cga, bool skimmerPanel) : state_(std::make_unique<State>(link)) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    chooseVideoDrivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    // With the skimmer's panel the window is opened for the screen and the panel together, so
    // that both are drawn at a whole scale.
    Size size = initialWindowSize(cga, usable.w, usable.h, skimmerPanel ? panelHeight : 0);
    State& s = *state_;
    s.window = SDL_CreateWindow("DIDAH", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!s.window) throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
    SDL_SetWindowMinimumSize(s.window, 320, 200);
    s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED);
    if (!s.renderer) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (!s.renderer) throw std::runtime_error(std::string("cannot draw in the window: ") + SDL_GetError());
    s.wakeEvent = SDL_RegisterEvents(1);
    const Uint32 wake = s.wakeEvent;
    link.setWaker([wake] {
        SDL_Event e{};
        e.type = wake;
        SDL_PushEvent(&e);
    });
    SDL_StartTextInput();
    s.present();
}

SdlWindow::~SdlWindow() {
    State& s = *state_;
    s.link.setWaker({});
    if (s.texture) SDL_DestroyTexture(s.texture);
    if (s.panel) SDL_DestroyTexture(s.panel);
    if (s.renderer) SDL_DestroyRenderer(s.renderer);
    if (s.window) SDL_DestroyWindow(s.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The run is over (the speaker closed with the outputs): let SDL give back the rest, its
    // desktop bus connection included.
    SDL_Quit();
}

void SdlWindow::run() {
    State& s = *state_;
    s.postModifiers();
    while (!s.link.programEnded()) {
        SDL_Event e;
        // The timeout only bounds how late the end of the program is noticed.
        if (SDL_WaitEventTimeout(&e, 50)) {
            s.handle(e);
            while (SDL_PollEvent(&e)) s.handle(e);
        }
        s.updateTitle();
        s.updatePanel();
    }
}

}  // namespace window
