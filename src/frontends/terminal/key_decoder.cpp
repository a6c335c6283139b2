/*
 * Collects terminal bytes in a buffer and decodes keys from its front. New bytes are appended and
 * decoded until the buffer is empty or its front is unfinished; that rest waits for more bytes or
 * for the timeout, after which it is broken up byte by byte. Escape sequences are matched by their
 * final byte, and plain characters go through one shared routine, so both end up as the same kind
 * of key press. A caller must run expire as well as feed, or a lone Esc stays waiting.
 */
#include "frontends/terminal/key_decoder.h"

#include <limits>
#include <optional>

#include "platform/cp437.h"

namespace terminal {

using platform::KeyName;
using platform::KeyPress;

namespace {

TerminalKey press(KeyName name, uint8_t mods, uint8_t ch = 0) {
    TerminalKey k;
    k.key = KeyPress{name, ch, mods};
    // Desktops keep Ctrl+Alt+F9 for themselves; F12 stands in for it.
    if (name == KeyName::F12) k.key = KeyPress{KeyName::F9, 0, static_cast<uint8_t>(mods | platform::modCtrl | platform::modAlt)};
    return k;
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta); Meta counts as Alt.
uint8_t modsFromParam(int param) {
    // A missing parameter (-1), 0 and 1 all mean no modifiers. With 6, bits is 5, which gives
    // Shift and Ctrl.
    if (param < 2) return 0;
    int bits = param - 1;
    uint8_t m = 0;
    if (bits & 1) m |= platform::modShift;
    if (bits & (2 | 8)) m |= platform::modAlt;
    if (bits & 4) m |= platform::modCtrl;
    return m;
}

// mods is both input and output: the shifted codes add Shift to what the caller has already put
// in, so it must be set before the call and read after it.
std::optional<KeyName> tildeKey(int code, uint8_t& mods) {
    switch (code) {
        case 1: case 7: return KeyName::Home;
        case 2: return KeyName::Insert;
        case 3: return KeyName::Delete;
        case 4: case 8: return KeyName::End;
        case 5: return KeyName::PageUp;
        case 6: return KeyName::PageDown;
        case 11: return KeyName::F1;
        case 12: return KeyName::F2;
        case 13: return KeyName::F3;
        case 14: return KeyName::F4;
        case 15: return KeyName::F5;
        case 17: return KeyName::F6;
        case 18: return KeyName::F7;
        case 19: return KeyName::F8;
        case 20: return KeyName::F9;
        case 21: return KeyName::F10;
        case 23: return KeyName::F11;
        case 24: return KeyName::F12;
        default: break;
    }
    // The Linux console and rxvt send Shift+F1..F8 as the VT220's F13..F20.
    static constexpr int shifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
    // Code 28 is at index 2 and becomes Shift+F3, which relies on F1 to F8 being consecutive in
    // KeyName.
    for (int i = 0; i < 8; ++i) {
        if (shifted[i] == code) {
            mods |= platform::modShift;
            return static_cast<KeyName>(static_cast<int>(KeyName::F1) + i);
        }
    }
    return std::nullopt;
}

std::optional<KeyName> letterKey(char final) {
    switch (final) {
        case 'A': return KeyName::Up;
        case 'B': return KeyName::Down;
        case 'C': return KeyName::Right;
        case 'D': return KeyName::Left;
        case 'H': return KeyName::Home;
        case 'F': return KeyName::End;
        case 'P': return KeyName::F1;
        case 'Q': return KeyName::F2;
        case 'R': return KeyName::F3;
        case 'S': return KeyName::F4;
        default: return std::nullopt;
    }
}

// The result has at least one entry, so callers read the first without a check. An empty field is
// -1: ";5" gives -1 and 5. Characters other than digits and the two separators are passed over.
std::vector<int> params(std::string_view text) {
    std::vector<int> out;
    int value = -1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // The cap keeps the next multiplication by ten within int, however many digits arrive.
            if (value > 100000) value = 100000;
        } else if (c == ';' || c == ':') {
            out.push_back(value);
            value = -1;
        }
    }
    out.push_back(value);
    return out;
}

// One character as a key: printable code-page-437 characters, and the control keys.
void characterKey(char32_t c, uint8_t mods, std::vector<TerminalKey>& out) {
    // Enter, Backspace and Tab lie in the 0x01 to 0x1A range too, so they must be picked out
    // before the Ctrl+letter step below.
    switch (c) {
        case 0x0D: case 0x0A: out.push_back(press(KeyName::Enter, mods)); return;
        case 0x7F: case 0x08: out.push_back(press(KeyName::Backspace, mods)); return;
        case 0x09: out.push_back(press(KeyName::Tab, mods)); return;
        case 0x1B: out.push_back(press(KeyName::Esc, mods)); return;
        case 0x03:
            if (!(mods & platform::modAlt)) {
                out.push_back(TerminalKey{TerminalKey::Kind::Interrupt, {}});
                return;
            }
            // With Alt held this is no interrupt: it goes on as the key Ctrl+Alt+c.
            break;
        default: break;
    }
    if (c >= 0x01 && c <= 0x1A) {
        // 0x18 is 24, so it becomes 'x' with Ctrl.
        out.push_back(press(KeyName::Char, static_cast<uint8_t>(mods | platform::modCtrl), static_cast<uint8_t>('a' + c - 1)));
        return;
    }
    if (c < 0x20) return;
    auto code = platform::unicodeToCp437(c);
    if (!code || *code < 0x20) return;
    out.push_back(press(KeyName::Char, mods, *code));
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, int64_t nowNs, std::vector<TerminalKey>& out) {
    if (bytes.empty()) return;
    // The wait counts from the first byte of an unfinished sequence; further pieces that complete
    // no key do not extend it.
    if (pending_.empty()) pendingSinceNs_ = nowNs;
    pending_.append(bytes);
    while (!pending_.empty()) {
        if (decodeOne(out) == Step::Incomplete) break;
        // Bytes left behind a finished key get a full wait of their own.
        pendingSinceNs_ = nowNs;
    }
}

int64_t KeyDecoder::expiresAtNs() const {
    return pending_.empty() ? std::numeric_limits<int64_t>::max() : pendingSinceNs_ + escTimeoutNs;
}

void KeyDecoder::expire(int64_t nowNs, std::vector<TerminalKey>& out) {
    if (pending_.empty() || nowNs < expiresAtNs()) return;
    // Removing one byte can make the rest decodable, so decoding is tried again each time: Esc [ 1
    // ends as the keys Esc, [ and 1.
    while (!pending_.empty()) {
        if (decodeOne(out) == Step::Done) continue;
        // What never finished: an Esc is the key itself, anything else is dropped.
        if (pending_[0] == '\x1b') out.push_back(press(KeyName::Esc, 0));
        pending_.erase(0, 1);
    }
}

// Takes one item off the front of pending_. Incomplete leaves the buffer and out untouched, while
// Done removes at least one byte, which is what makes the callers' loops end. Done does not
// promise a key, since unknown input is consumed silently.
KeyDecoder::Step KeyDecoder::decodeOne(std::vector<TerminalKey>& out) {
    const std::string& p = pending_;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(p[i]); };

    // A character, possibly after an Esc that stands for Alt. Returns its length, 0 when
    // incomplete.
    auto character = [&](size_t at, uint8_t mods) -> size_t {
        unsigned char lead = byte(at);
        size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        if (at + len > p.size()) return 0;
        if (len == 1 && lead >= 0x80) return 1;  // a stray byte: dropped
        char32_t c = lead;
        if (len > 1) {
            // The mask keeps the lead byte's payload bits. For E2 82 AC it is 0x7F >> 3 = 0x0F,
            // leaving 2, and the two following bytes bring it to 0x20AC.
            c = lead & (0x7F >> len);
            for (size_t i = 1; i < len; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
        }
        characterKey(c, mods, out);
        return len;
    };

    if (byte(0) != 0x1B) {
        size_t len = character(0, 0);
        if (len == 0) return Step::Incomplete;
        pending_.erase(0, len);
        return Step::Done;
    }
    if (p.size() < 2) return Step::Incomplete;
    const char second = p[1];
    if (second == '[') {
        // The Linux console's F1..F5: Esc [ [ A..E.
        if (p.size() >= 3 && p[2] == '[') {
            // This form is taken before the general scan, which would stop at the second [ as a
            // final byte and leave the letter to be read as typed text.
            if (p.size() < 4) return Step::Incomplete;
            char f = p[3];
            if (f >= 'A' && f <= 'E') out.push_back(press(static_cast<KeyName>(static_cast<int>(KeyName::F1) + (f - 'A')), 0));
            pending_.erase(0, 4);
            return Step::Done;
        }
        size_t i = 2;
        // Runs over parameter and intermediate bytes to the final one. '$' belongs to the
        // intermediates but has to stop the scan, because rxvt ends shifted keys with it.
        while (i < p.size() && ((byte(i) >= 0x30 && byte(i) <= 0x3F) || (byte(i) >= 0x20 && byte(i) <= 0x2F && p[i] != '$')))
            ++i;
        if (i >= p.size()) return Step::Incomplete;
        const char final = p[i];
        // The final byte and the parameters are copied out before the erase, since p refers to
        // pending_ itself.
        std::vector<int> ps = params(std::string_view(p).substr(2, i - 2));
        pending_.erase(0, i + 1);
        if (final == '~' || final == '$' || final == '^' || final == '@') {
            // Esc [ 3 ; 5 ~ gives 3 and 5, which is Ctrl+Delete.
            uint8_t mods = ps.size() > 1 ? modsFromParam(ps[1]) : 0;
            // rxvt marks the modifiers in the final character instead.
            if (final == '$') mods |= platform::modShift;
            if (final == '^') mods |= platform::modCtrl;
            if (final == '@') mods |= platform::modCtrl | platform::modShift;
            if (auto k = tildeKey(ps[0], mods)) out.push_back(press(*k, mods));
        } else if (final == 'Z') {
            out.push_back(press(KeyName::Tab, platform::modShift));
        } else if (final == 'u') {
            // The "CSI u" form of newer terminals: the key's code point and the modifiers.
            uint8_t mods = ps.size() > 1 ? modsFromParam(ps[1]) : 0;
            // Leaves out a missing code point (-1) and 0.
            if (ps[0] > 0) characterKey(static_cast<char32_t>(ps[0]), mods, out);
        } else if (auto k = letterKey(final)) {
            uint8_t mods = ps.size() > 1 ? modsFromParam(ps[1]) : 0;
            out.push_back(press(*k, mods));
        }
        // An unknown sequence has been removed whole, so its characters do not turn up as typed
        // text.
        return Step::Done;
    }
    if (second == 'O') {
        size_t i = 2;
        while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i;
        if (i >= p.size()) return Step::Incomplete;
        const char final = p[i];
        // Digits before the final byte are the modifier: Esc O 5 P is Ctrl+F1.
        uint8_t mods = i > 2 ? modsFromParam(params(std::string_view(p).substr(2, i - 2))[0]) : 0;
        pending_.erase(0, i + 1);
        if (final == 'M') out.push_back(press(KeyName::Enter, mods));
        else if (auto k = letterKey(final)) out.push_back(press(*k, mods));
        return Step::Done;
    }
    if (second == '\x1b') {
        // Esc pressed twice: the first one is the key.
        out.push_back(press(KeyName::Esc, 0));
        // The second Esc stays, as it may open a sequence: Esc Esc [ A gives Esc, then Up.
        pending_.erase(0, 1);
        return Step::Done;
    }
    // Esc before a character: the terminal's way of sending Alt with it.
    size_t len = character(1, platform::modAlt);
    if (len == 0) return Step::Incomplete;
    pending_.erase(0, 1 + len);
    return Step::Done;
}

}  // namespace terminal
