#include "platform/devices/bios_keyboard.h"

#include "platform/devices/recorded_signal.h"

#include <deque>

#include "platform/events.h"
#include "platform/runtime.h"
#include "platform/station_status.h"
#include "platform/time_base.h"

namespace platform {

namespace {
constexpr const char* capsLockNotice = "Caps Lock is on: Esc does not open the exit dialogue until Caps Lock is off";
constexpr const char* numLockNotice = "Num Lock is on: Esc does not open the exit dialogue until Num Lock is off";
}  // namespace

namespace detail {

namespace {


struct BufferedKey {
    std::string code;
    uint8_t modifiers;
};

struct KeyboardState {
    std::deque<BufferedKey> buffer;
    uint8_t held = 0;
    uint8_t locks = 0;
    bool straightKey = false;  // input mode 3 reads Alt as its input line
};

KeyboardState keyboard;

// Scan codes of the letter keys, for Alt+letter.
constexpr uint8_t letterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

std::string extended(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

}  // namespace

void resetKeyboard() { keyboard = KeyboardState{}; }

void setStraightKey(bool on) { keyboard.straightKey = on; }

bool keyWaiting() { return !keyboard.buffer.empty(); }

uint8_t shiftStateByte() {
    uint8_t active = 0;
    int fromEvent = activeEventModifiers();
    if (fromEvent >= 0) {
        active = static_cast<uint8_t>(fromEvent);
    } else if (!keyboard.buffer.empty()) {
        active = keyboard.buffer.front().modifiers;
    }
    // A recorded signal in input mode 3 holds Alt like the operator's hand on the key.
    uint8_t signal = signalAltHeld() ? modAlt : 0;
    return static_cast<uint8_t>(keyboard.held | keyboard.locks | active | signal);
}

void resetKeyboardAndEvents() {
    resetKeyboard();
    resetEvents();
}

}  // namespace detail

using detail::keyboard;

std::string dosKeyCode(const KeyPress& key) {
    const bool shift = key.modifiers & modShift;
    const bool ctrl = key.modifiers & modCtrl;
    const bool alt = key.modifiers & modAlt;
    auto fkey = [&](int n) -> std::string {
        // F1..F10 and their Shift, Ctrl and Alt forms; F11 and F12 have codes of their own.
        if (n <= 10) {
            int base = alt ? 104 : ctrl ? 94 : shift ? 84 : 59;
            return detail::extended(static_cast<uint8_t>(base + n - 1));
        }
        int base = alt ? 139 : ctrl ? 137 : shift ? 135 : 133;
        return detail::extended(static_cast<uint8_t>(base + n - 11));
    };
    switch (key.name) {
        case KeyName::Char: {
            uint8_t c = key.ch;
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (letter && alt) return detail::extended(detail::letterScan[(c | 0x20) - 'a']);
            if (c >= '0' && c <= '9' && alt) return detail::extended(static_cast<uint8_t>(c == '0' ? 129 : 120 + c - '1'));
            if (letter && ctrl) return std::string(1, static_cast<char>(c & 0x1F));
            return std::string(1, static_cast<char>(c));
        }
        case KeyName::Esc: return "\x1b";
        case KeyName::Enter: return ctrl ? "\n" : "\r";
        case KeyName::Backspace: return ctrl ? "\x7f" : "\b";
        case KeyName::Tab: return shift ? detail::extended(15) : "\t";
        case KeyName::Space: return " ";
        case KeyName::F1: case KeyName::F2: case KeyName::F3: case KeyName::F4: case KeyName::F5:
        case KeyName::F6: case KeyName::F7: case KeyName::F8: case KeyName::F9: case KeyName::F10:
        case KeyName::F11: case KeyName::F12:
            return fkey(static_cast<int>(key.name) - static_cast<int>(KeyName::F1) + 1);
        case KeyName::Up: return detail::extended(72);
        case KeyName::Down: return detail::extended(80);
        case KeyName::Left: return detail::extended(75);
        case KeyName::Right: return detail::extended(77);
        case KeyName::Home: return detail::extended(71);
        case KeyName::End: return detail::extended(79);
        case KeyName::PageUp: return detail::extended(73);
        case KeyName::PageDown: return detail::extended(81);
        case KeyName::Insert: return detail::extended(82);
        case KeyName::Delete: return detail::extended(83);
    }
    return {};
}

void pressKey(const KeyPress& key) {
    int f = static_cast<int>(key.name) - static_cast<int>(KeyName::F1) + 1;
    if (f >= 1 && f <= 10) {
        Event e = static_cast<Event>(static_cast<int>(Event::F1) + f - 1);
        if (eventEnabled(e)) {
            detail::queueEvent(e, key.modifiers);
            return;
        }
    }
    // Key 15 is Esc with an empty shift byte: no Shift, Ctrl, Alt, Caps Lock or Num Lock.
    if (key.name == KeyName::Esc && eventEnabled(Event::Esc) && key.modifiers == 0 &&
        keyboard.held == 0 && keyboard.locks == 0) {
        detail::queueEvent(Event::Esc, 0);
        return;
    }
    // The PC's rule holds, but the operator is told why Esc did nothing.
    if (key.name == KeyName::Esc && eventEnabled(Event::Esc) && key.modifiers == 0 && keyboard.held == 0) {
        if (keyboard.locks & lockCaps) stationNotice(capsLockNotice, true);
        else if (keyboard.locks & lockNum) stationNotice(numLockNotice, true);
    }
    keyboard.buffer.push_back({dosKeyCode(key), key.modifiers});
}

void setHeldModifiers(uint8_t bits) { keyboard.held = bits; }
uint8_t heldModifiers() { return keyboard.held; }
void setLocks(uint8_t lockBits) {
    const uint8_t was = keyboard.locks;
    keyboard.locks = lockBits & (lockNum | lockCaps);
    // The notice that Esc was kept from the dialogue holds only while the lock is on.
    if ((was & lockCaps) && !(keyboard.locks & lockCaps)) withdrawNotice(capsLockNotice);
    if ((was & lockNum) && !(keyboard.locks & lockNum)) withdrawNotice(numLockNotice);
}

uint8_t biosShiftState() {
    // The straight key of input mode 3 is read as the front end holds it at this moment.
    if (keyboard.straightKey) detail::sampleFrontEnd();
    return detail::shiftStateByte();
}

std::string inkey() {
    if (keyboard.buffer.empty()) return {};
    std::string code = std::move(keyboard.buffer.front().code);
    keyboard.buffer.pop_front();
    return code;
}

std::string waitKey() {
    for (;;) {
        if (detail::eventsPending) serviceEvents();
        std::string k = inkey();
        if (!k.empty()) {
            keyRead(k);
            return k;
        }
        detail::waitForInput(detail::never);
    }
}

}  // namespace platform
