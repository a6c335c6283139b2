#include "frontends/window/key_mapping.h"

#include "platform/cp437.h"

namespace window {

using platform::KeyName;
using platform::KeyPress;

uint8_t pressModifiers(const ModifierKeys& m) {
    uint8_t bits = 0;
    if (m.leftShift || m.rightShift) bits |= platform::modShift;
    if (m.ctrl) bits |= platform::modCtrl;
    if (m.alt) bits |= platform::modAlt;
    return bits;
}

uint8_t heldBits(const ModifierKeys& m) {
    uint8_t bits = 0;
    if (m.rightShift) bits |= 0x01;
    if (m.leftShift) bits |= 0x02;
    if (m.ctrl) bits |= platform::modCtrl;
    if (m.alt) bits |= platform::modAlt;
    return bits;
}

uint8_t lockBits(const ModifierKeys& m) {
    // Num Lock stays out: desktops switch it on at login, the program has no use for the keypad's
    // cursor keys, and on the PC's rule it would keep Esc from opening the exit dialogue.
    return m.capsLock ? platform::lockCaps : 0;
}

namespace {

struct NamedUsage {
    int usage;
    KeyName name;
};

constexpr NamedUsage namedUsages[] = {
    {hid::Escape, KeyName::Esc},       {hid::Enter, KeyName::Enter},
    {hid::KeypadEnter, KeyName::Enter}, {hid::Backspace, KeyName::Backspace},
    {hid::Tab, KeyName::Tab},          {hid::F1, KeyName::F1},
    {hid::F2, KeyName::F2},            {hid::F3, KeyName::F3},
    {hid::F4, KeyName::F4},            {hid::F5, KeyName::F5},
    {hid::F6, KeyName::F6},            {hid::F7, KeyName::F7},
    {hid::F8, KeyName::F8},            {hid::F9, KeyName::F9},
    {hid::F10, KeyName::F10},          {hid::Up, KeyName::Up},
    {hid::Down, KeyName::Down},        {hid::Left, KeyName::Left},
    {hid::Right, KeyName::Right},      {hid::Home, KeyName::Home},
    {hid::End, KeyName::End},          {hid::PageUp, KeyName::PageUp},
    {hid::PageDown, KeyName::PageDown}, {hid::Insert, KeyName::Insert},
    {hid::Delete, KeyName::Delete},
};

}  // namespace

KeyDownResult keyDown(int usage, char32_t symbol, const ModifierKeys& m) {
    KeyDownResult r;
    const uint8_t mods = pressModifiers(m);
    if (usage == hid::F11) {
        r.kind = KeyDownResult::Kind::ToggleFullScreen;
        return r;
    }
    if (usage == hid::F12 || usage == hid::PrintScreen || usage == hid::Pause) {
        r.kind = KeyDownResult::Kind::Press;
        r.key = KeyPress{KeyName::F9, 0, static_cast<uint8_t>(mods | platform::modCtrl | platform::modAlt)};
        return r;
    }
    for (const NamedUsage& n : namedUsages) {
        if (n.usage == usage) {
            r.kind = KeyDownResult::Kind::Press;
            r.key = KeyPress{n.name, 0, mods};
            return r;
        }
    }
    // Ctrl with a letter types no text on the desktop; the PC gives it a control code.
    if (m.ctrl && !m.alt && symbol >= U'a' && symbol <= U'z') {
        r.kind = KeyDownResult::Kind::Press;
        r.key = KeyPress{KeyName::Char, static_cast<uint8_t>(symbol), mods};
    }
    return r;
}

std::vector<KeyPress> textPresses(std::string_view utf8, const ModifierKeys& m) {
    std::vector<KeyPress> out;
    const uint8_t mods = pressModifiers(m);
    // Character by character, so that one character code page 437 lacks does not lose the rest.
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        if (i + len > utf8.size()) break;
        std::string_view one = utf8.substr(i, len);
        i += len;
        if (len == 1 && (lead < 0x20 || lead == 0x7F)) continue;  // control keys come as key downs
        auto cp = platform::utf8ToCp437(one);
        if (!cp || cp->size() != 1) continue;
        out.push_back(KeyPress{KeyName::Char, static_cast<uint8_t>((*cp)[0]), mods});
    }
    return out;
}

}  // namespace window
