// The window's keyboard: desktop key events to the keys, modifiers and locks of the PC.
#include <gtest/gtest.h>

#include "frontends/window/key_mapping.h"
#include "platform/runtime.h"

using platform::KeyName;
using platform::modAlt;
using platform::modCtrl;
using platform::modShift;
using window::KeyDownResult;
using window::ModifierKeys;
namespace hid = window::hid;

namespace {
ModifierKeys mods(bool shift, bool ctrl, bool alt) {
    ModifierKeys m;
    m.leftShift = shift;
    m.ctrl = ctrl;
    m.alt = alt;
    return m;
}
}  // namespace

TEST(WindowKeys, KeyDownsGiveNamedKeysWithTheirModifiers) {
    struct Case {
        int usage;
        char32_t symbol;
        ModifierKeys m;
        KeyDownResult::Kind kind;
        KeyName name;
        uint8_t ch;
        uint8_t modifiers;
    };
    using K = KeyDownResult::Kind;
    const Case cases[] = {
        {hid::F1, 0, mods(false, false, false), K::Press, KeyName::F1, 0, 0},
        {hid::F2, 0, mods(true, false, false), K::Press, KeyName::F2, 0, modShift},
        {hid::F9, 0, mods(false, true, true), K::Press, KeyName::F9, 0, modCtrl | modAlt},
        {hid::F10, 0, mods(true, false, false), K::Press, KeyName::F10, 0, modShift},
        {hid::Escape, 0, mods(false, false, false), K::Press, KeyName::Esc, 0, 0},
        {hid::Enter, 0, mods(false, false, false), K::Press, KeyName::Enter, 0, 0},
        {hid::KeypadEnter, 0, mods(false, false, false), K::Press, KeyName::Enter, 0, 0},
        {hid::Backspace, 0, mods(false, false, false), K::Press, KeyName::Backspace, 0, 0},
        {hid::Tab, 0, mods(true, false, false), K::Press, KeyName::Tab, 0, modShift},
        {hid::Up, 0, mods(false, false, false), K::Press, KeyName::Up, 0, 0},
        {hid::Left, 0, mods(false, true, false), K::Press, KeyName::Left, 0, modCtrl},
        {hid::PageDown, 0, mods(false, false, false), K::Press, KeyName::PageDown, 0, 0},
        {hid::Delete, 0, mods(false, false, false), K::Press, KeyName::Delete, 0, 0},
        // Desktops keep Ctrl+Alt+F9 for themselves: F12, Print Screen and Pause stand in for it.
        {hid::F12, 0, mods(false, false, false), K::Press, KeyName::F9, 0, modCtrl | modAlt},
        {hid::PrintScreen, 0, mods(false, false, false), K::Press, KeyName::F9, 0, modCtrl | modAlt},
        {hid::Pause, 0, mods(true, false, false), K::Press, KeyName::F9, 0, modShift | modCtrl | modAlt},
        {hid::F11, 0, mods(false, false, false), K::ToggleFullScreen, KeyName::Char, 0, 0},
        // Ctrl with a letter types no text; the key down carries it.
        {4, U'a', mods(false, true, false), K::Press, KeyName::Char, 'a', modCtrl},
        // Letters, digits and Space come as text, not as key downs (they would arrive twice).
        {4, U'a', mods(false, false, false), K::Ignore, KeyName::Char, 0, 0},
        {4, U'a', mods(true, false, false), K::Ignore, KeyName::Char, 0, 0},
        {hid::Space, U' ', mods(false, false, false), K::Ignore, KeyName::Char, 0, 0},
        {hid::LeftAlt, 0, mods(false, false, true), K::Ignore, KeyName::Char, 0, 0},
    };
    for (const Case& c : cases) {
        KeyDownResult r = window::keyDown(c.usage, c.symbol, c.m);
        EXPECT_EQ(r.kind, c.kind) << "usage " << c.usage;
        if (c.kind != K::Press) continue;
        EXPECT_EQ(r.key.name, c.name) << "usage " << c.usage;
        EXPECT_EQ(r.key.ch, c.ch) << "usage " << c.usage;
        EXPECT_EQ(r.key.modifiers, c.modifiers) << "usage " << c.usage;
    }
}

TEST(WindowKeys, TypedTextArrivesInCodePage437) {
    struct Case {
        const char* utf8;
        std::vector<uint8_t> codes;
    };
    // An Italian keyboard's letters and signs, and the rest of code page 437.
    const Case cases[] = {
        {"a", {'a'}},
        {"A", {'A'}},
        {" ", {' '}},
        {"à", {0x85}},
        {"è", {0x8A}},
        {"é", {0x82}},
        {"ì", {0x8D}},
        {"ò", {0x95}},
        {"ù", {0x97}},
        {"£", {0x9C}},
        {"§", {0x15}},
        {"°", {0xF8}},
        {"ç", {0x87}},
        {"@#", {'@', '#'}},
        // The euro came after code page 437: dropped, and the rest of the text kept.
        {"1€2", {'1', '2'}},
        {"\t", {}},
    };
    for (const Case& c : cases) {
        auto presses = window::textPresses(c.utf8, ModifierKeys{});
        std::vector<uint8_t> got;
        for (const auto& p : presses) {
            EXPECT_EQ(p.name, KeyName::Char) << c.utf8;
            got.push_back(p.ch);
        }
        EXPECT_EQ(got, c.codes) << c.utf8;
    }
    // Shift is part of the key as typed (the shift byte shows it while the key waits).
    auto shifted = window::textPresses("E", mods(true, false, false));
    ASSERT_EQ(shifted.size(), 1u);
    EXPECT_EQ(shifted[0].modifiers, modShift);
}

TEST(WindowKeys, ShiftStateBitsFollowTheModifierAndLockKeys) {
    struct Case {
        ModifierKeys m;
        uint8_t held;
        uint8_t locks;
        uint8_t press;
    };
    ModifierKeys rightShift;
    rightShift.rightShift = true;
    ModifierKeys bothShifts;
    bothShifts.leftShift = bothShifts.rightShift = true;
    ModifierKeys caps;
    caps.capsLock = true;
    ModifierKeys num;
    num.numLock = true;
    ModifierKeys capsAndNum;
    capsAndNum.capsLock = capsAndNum.numLock = true;
    const Case cases[] = {
        {ModifierKeys{}, 0x00, 0x00, 0},
        {mods(true, false, false), 0x02, 0x00, modShift},
        {rightShift, 0x01, 0x00, modShift},
        {bothShifts, 0x03, 0x00, modShift},
        {mods(false, true, false), 0x04, 0x00, modCtrl},
        // Alt alone held: bit 3, the straight key of input mode 3.
        {mods(false, false, true), 0x08, 0x00, modAlt},
        {mods(false, true, true), 0x0C, 0x00, modCtrl | modAlt},
        {caps, 0x00, platform::lockCaps, 0},
        // Desktops switch Num Lock on at login; the program has no use for the keypad's cursor
        // keys, and a Num Lock bit would keep Esc from opening the exit dialogue.
        {num, 0x00, 0x00, 0},
        {capsAndNum, 0x00, platform::lockCaps, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window::heldBits(c.m), c.held);
        EXPECT_EQ(window::lockBits(c.m), c.locks);
        EXPECT_EQ(window::pressModifiers(c.m), c.press);
    }
}
