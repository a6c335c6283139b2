// What the window's keyboard events mean to the machine. Kept free of SDL: keys are named by
// their USB HID usage codes, which SDL's scancodes equal, so the rules are tested without a window.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/runtime.h"

namespace window {

// USB HID keyboard usages (page 7) of the keys the mapping knows.
namespace hid {
inline constexpr int Enter = 40, Escape = 41, Backspace = 42, Tab = 43, Space = 44;
inline constexpr int CapsLock = 57;
inline constexpr int F1 = 58, F2 = 59, F3 = 60, F4 = 61, F5 = 62, F6 = 63, F7 = 64, F8 = 65, F9 = 66,
                     F10 = 67, F11 = 68, F12 = 69;
inline constexpr int PrintScreen = 70, ScrollLock = 71, Pause = 72;
inline constexpr int Insert = 73, Home = 74, PageUp = 75, Delete = 76, End = 77, PageDown = 78;
inline constexpr int Right = 79, Left = 80, Down = 81, Up = 82;
inline constexpr int NumLock = 83, KeypadEnter = 88;
inline constexpr int LeftCtrl = 224, LeftShift = 225, LeftAlt = 226, LeftGui = 227;
inline constexpr int RightCtrl = 228, RightShift = 229, RightAlt = 230, RightGui = 231;
}  // namespace hid

// The modifier and lock keys as the desktop reports them. Right Alt is AltGr, the key that
// types @ # [ ] on an Italian keyboard: it is not the PC's Alt and is left out.
struct ModifierKeys {
    bool leftShift = false, rightShift = false, ctrl = false, alt = false;
    bool capsLock = false, numLock = false;
};

// The Shift, Ctrl and Alt a key press carries (modShift | modCtrl | modAlt).
uint8_t pressModifiers(const ModifierKeys& m);
// The modifiers held down, at their places in the BIOS shift-state byte (bit 0 right Shift,
// bit 1 left Shift, bit 2 Ctrl, bit 3 Alt).
uint8_t heldBits(const ModifierKeys& m);
// The lock bits of the shift byte: lockCaps only (the desktop's Num Lock is not passed on).
uint8_t lockBits(const ModifierKeys& m);

struct KeyDownResult {
    enum class Kind : uint8_t { Ignore, Press, ToggleFullScreen } kind = Kind::Ignore;
    platform::KeyPress key{};
};

// A key went down. `usage` is its HID usage; `symbol` the character the layout puts on it
// ('a'..'z' for letters, 0 when none). Characters normally come as text (textPresses); a key
// down gives a press only for keys that type no text: the named keys, and letters with Ctrl.
// F12, Print Screen and Pause stand for Ctrl+Alt+F9, which desktops often keep for themselves.
KeyDownResult keyDown(int usage, char32_t symbol, const ModifierKeys& m);

// Text typed (UTF-8) as code-page-437 key presses; characters code page 437 lacks are dropped.
std::vector<platform::KeyPress> textPresses(std::string_view utf8, const ModifierKeys& m);

}  // namespace window
