// libFuzzer target: whatever keys the operator types, the line input gives the line as edited
// (Backspace takes one character back, Esc the whole line, extended keys do nothing, at most 255
// characters), the integer form gives the first line that is one integer in range, the keys after
// Enter stay waiting, and without an Enter the input waits until the run ends.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void setUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    platform::initMachine(platform::MachineConfig{});
}

constexpr platform::KeyName namedKeys[] = {
    platform::KeyName::Esc,    platform::KeyName::Enter,    platform::KeyName::Backspace,
    platform::KeyName::Tab,    platform::KeyName::Space,    platform::KeyName::F1,
    platform::KeyName::F2,     platform::KeyName::F5,       platform::KeyName::F10,
    platform::KeyName::F11,    platform::KeyName::Up,       platform::KeyName::Left,
    platform::KeyName::Home,   platform::KeyName::PageDown, platform::KeyName::Insert,
    platform::KeyName::Delete,
};

// The keys of an input: a byte is the character key of that code, except 0xE0, which makes the
// next byte a named key (low four bits) with modifiers (next three bits).
std::vector<platform::KeyPress> keysOf(const uint8_t* data, size_t size) {
    std::vector<platform::KeyPress> keys;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xE0 && i + 1 < size) {
            const uint8_t b = data[++i];
            const uint8_t mods = static_cast<uint8_t>((b >> 4) & 0x07) << 1;  // Shift, Ctrl, Alt
            keys.push_back({namedKeys[b & 0x0F], 0, mods});
        } else {
            keys.push_back({platform::KeyName::Char, data[i], 0});
        }
    }
    return keys;
}

struct TypedLine {
    std::string text;
    size_t keysUsed;  // keys read up to and including its Enter
};

// The lines the operator's keys make, by the editing rules of the line input.
std::vector<TypedLine> typedLines(const std::vector<std::string>& codes) {
    std::vector<TypedLine> lines;
    std::string line;
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::string& code = codes[i];
        if (code.empty() || code[0] == '\0') continue;
        const auto c = static_cast<unsigned char>(code[0]);
        if (c == '\r') {
            lines.push_back({line, i + 1});
            line.clear();
        } else if (c == '\b') {
            if (!line.empty()) line.pop_back();
        } else if (c == 27) {
            line.clear();
        } else if (c >= 32 && line.size() < 255) {
            line.push_back(static_cast<char>(c));
        }
    }
    return lines;
}

// One integer in -32768..32767 with blanks around it; an empty reply, or blanks only, is none.
std::optional<int> integerReply(const std::string& text) {
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    const std::string t = text.substr(b, text.find_last_not_of(' ') - b + 1);
    size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
    if (i == t.size()) return std::nullopt;
    long value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        value = value * 10 + (t[i] - '0');
        if (value > 32768) return std::nullopt;
    }
    if (t[0] == '-') value = -value;
    if (value > 32767) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    setUpOnce();
    const bool integer = data[0] & 1;
    const bool stayOnLine = data[0] & 2;
    const std::vector<platform::KeyPress> keys = keysOf(data + 1, size - 1);

    while (!platform::inkey().empty()) {
    }
    platform::setScreenMode(platform::ScreenMode::Text);
    platform::locate(1, 1);
    std::vector<std::string> codes;
    for (const platform::KeyPress& key : keys) {
        codes.push_back(platform::dosKeyCode(key));
        platform::pressKey(key);
    }
    const std::vector<TypedLine> lines = typedLines(codes);

    // What the program should get, and after how many keys.
    std::optional<TypedLine> expected;
    for (const TypedLine& line : lines) {
        if (!integer || integerReply(line.text)) {
            expected = line;
            break;
        }
    }

    std::optional<std::string> text;
    std::optional<int> value;
    try {
        if (integer)
            value = platform::inputInteger("N", stayOnLine);
        else
            text = platform::inputText("N", stayOnLine);
    } catch (const platform::RunEnd&) {
        // Out of keys before a line that could be taken: the run is over.
        check(!expected);
        while (!platform::inkey().empty()) {
        }
        return 0;
    }
    check(expected.has_value());
    if (integer)
        check(value == integerReply(expected->text));
    else
        check(text == expected->text);

    // The keys typed after the Enter still wait, in order.
    for (size_t i = expected->keysUsed; i < codes.size(); ++i)
        if (!codes[i].empty()) check(platform::inkey() == codes[i]);
    check(platform::inkey().empty());
    check(platform::cursorRow() >= 1 && platform::cursorRow() <= 25);
    check(platform::cursorCol() >= 1 && platform::cursorCol() <= 80);
    if (!stayOnLine) check(platform::cursorCol() == 1);
    return 0;
}
