// Keys as terminals send them: characters, control keys, and the escape sequences of the
// function keys with Shift, Ctrl and Alt.
#include <gtest/gtest.h>

#include "frontends/terminal/key_decoder.h"

using platform::KeyName;
using platform::modAlt;
using platform::modCtrl;
using platform::modShift;
using terminal::KeyDecoder;
using terminal::TerminalKey;

namespace {

struct Want {
    KeyName name;
    uint8_t ch;
    uint8_t mods;
};

std::vector<TerminalKey> decode(const std::string& bytes) {
    KeyDecoder d;
    std::vector<TerminalKey> out;
    d.feed(bytes, 0, out);
    d.expire(KeyDecoder::escTimeoutNs, out);
    return out;
}

}  // namespace

TEST(TerminalKeys, SequencesGiveKeysWithModifiers) {
    struct Case {
        const char* bytes;
        std::vector<Want> keys;
    };
    const Case cases[] = {
        {"a", {{KeyName::Char, 'a', 0}}},
        {"Z5", {{KeyName::Char, 'Z', 0}, {KeyName::Char, '5', 0}}},
        {"è", {{KeyName::Char, 0x8A, 0}}},
        {"£ù", {{KeyName::Char, 0x9C, 0}, {KeyName::Char, 0x97, 0}}},
        {"\r", {{KeyName::Enter, 0, 0}}},
        {"\x7f", {{KeyName::Backspace, 0, 0}}},
        {"\x08", {{KeyName::Backspace, 0, 0}}},
        {"\t", {{KeyName::Tab, 0, 0}}},
        {"\x01", {{KeyName::Char, 'a', modCtrl}}},
        // xterm and tmux: F1-F4 in SS3 form, the rest with a tilde.
        {"\x1bOP", {{KeyName::F1, 0, 0}}},
        {"\x1bOQ", {{KeyName::F2, 0, 0}}},
        {"\x1bOS", {{KeyName::F4, 0, 0}}},
        {"\x1b[15~", {{KeyName::F5, 0, 0}}},
        {"\x1b[17~", {{KeyName::F6, 0, 0}}},
        {"\x1b[21~", {{KeyName::F10, 0, 0}}},
        // Modifiers: 1 + (1 Shift, 2 Alt, 4 Ctrl).
        {"\x1b[1;2Q", {{KeyName::F2, 0, modShift}}},
        {"\x1b[1;2P", {{KeyName::F1, 0, modShift}}},
        {"\x1b[15;2~", {{KeyName::F5, 0, modShift}}},
        {"\x1b[17;2~", {{KeyName::F6, 0, modShift}}},
        {"\x1b[20;7~", {{KeyName::F9, 0, modCtrl | modAlt}}},
        {"\x1b[21;5~", {{KeyName::F10, 0, modCtrl}}},
        {"\x1b[19;4~", {{KeyName::F8, 0, modShift | modAlt}}},
        {"\x1bO2R", {{KeyName::F3, 0, modShift}}},
        // F12 stands in for Ctrl+Alt+F9, which desktops keep for themselves.
        {"\x1b[24~", {{KeyName::F9, 0, modCtrl | modAlt}}},
        // The Linux console: F1-F5 as Esc [ [ A..E, Shift+F1..F8 as F13..F20.
        {"\x1b[[A", {{KeyName::F1, 0, 0}}},
        {"\x1b[[E", {{KeyName::F5, 0, 0}}},
        {"\x1b[26~", {{KeyName::F2, 0, modShift}}},
        {"\x1b[34~", {{KeyName::F8, 0, modShift}}},
        // rxvt: the modifiers in the final character.
        {"\x1b[12$", {{KeyName::F2, 0, modShift}}},
        {"\x1b[13^", {{KeyName::F3, 0, modCtrl}}},
        // Arrows and editing keys.
        {"\x1b[A", {{KeyName::Up, 0, 0}}},
        {"\x1bOB", {{KeyName::Down, 0, 0}}},
        {"\x1b[1;3D", {{KeyName::Left, 0, modAlt}}},
        {"\x1b[1;5C", {{KeyName::Right, 0, modCtrl}}},
        {"\x1b[H", {{KeyName::Home, 0, 0}}},
        {"\x1b[4~", {{KeyName::End, 0, 0}}},
        {"\x1b[5~", {{KeyName::PageUp, 0, 0}}},
        {"\x1b[3~", {{KeyName::Delete, 0, 0}}},
        {"\x1b[2~", {{KeyName::Insert, 0, 0}}},
        {"\x1b[Z", {{KeyName::Tab, 0, modShift}}},
        {"\x1bOM", {{KeyName::Enter, 0, 0}}},
        // Alt sent as an Esc before the character.
        {"\x1bx", {{KeyName::Char, 'x', modAlt}}},
        {"\x1b" "5", {{KeyName::Char, '5', modAlt}}},
        // The "CSI u" form.
        {"\x1b[27u", {{KeyName::Esc, 0, 0}}},
        {"\x1b[97;5u", {{KeyName::Char, 'a', modCtrl}}},
        // A lone Esc is the Esc key; two are two.
        {"\x1b", {{KeyName::Esc, 0, 0}}},
        {"\x1b\x1b", {{KeyName::Esc, 0, 0}, {KeyName::Esc, 0, 0}}},
        // Unknown sequences are swallowed whole; what follows still counts.
        {"\x1b[99~a", {{KeyName::Char, 'a', 0}}},
        {"\x1b[?1;2cb", {{KeyName::Char, 'b', 0}}},
        // Several keys in one read.
        {"\x1bOP\x1b[1;2Qq", {{KeyName::F1, 0, 0}, {KeyName::F2, 0, modShift}, {KeyName::Char, 'q', 0}}},
    };
    for (const Case& c : cases) {
        auto got = decode(c.bytes);
        std::string shown;
        for (unsigned char ch : std::string(c.bytes)) shown += ch == 0x1b ? std::string("ESC") : std::string(1, static_cast<char>(ch));
        ASSERT_EQ(got.size(), c.keys.size()) << shown;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, TerminalKey::Kind::Press) << shown;
            EXPECT_EQ(got[i].key.name, c.keys[i].name) << shown << " key " << i;
            EXPECT_EQ(got[i].key.ch, c.keys[i].ch) << shown << " key " << i;
            EXPECT_EQ(got[i].key.modifiers, c.keys[i].mods) << shown << " key " << i;
        }
    }
}

TEST(TerminalKeys, CtrlCIsTheInterrupt) {
    auto got = decode("\x03");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, TerminalKey::Kind::Interrupt);
}

TEST(TerminalKeys, ASequenceSplitAcrossReadsGivesOneKey) {
    KeyDecoder d;
    std::vector<TerminalKey> out;
    d.feed("\x1b", 0, out);
    d.feed("[1;", 1'000'000, out);
    EXPECT_TRUE(out.empty());
    d.feed("2Q", 2'000'000, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key.name, KeyName::F2);
    EXPECT_EQ(out[0].key.modifiers, modShift);
    // Nothing left over to turn into an Esc later.
    d.expire(1'000'000'000, out);
    EXPECT_EQ(out.size(), 1u);

    // A UTF-8 character split in two.
    d.feed("\xc3", 3'000'000, out);
    d.feed("\xa8", 4'000'000, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].key.ch, 0x8A);
}

TEST(TerminalKeys, ALoneEscWaitsForItsTimeoutBeforeItIsTheEscKey) {
    KeyDecoder d;
    std::vector<TerminalKey> out;
    d.feed("\x1b", 1'000, out);
    EXPECT_EQ(d.expiresAtNs(), 1'000 + KeyDecoder::escTimeoutNs);
    d.expire(1'000 + KeyDecoder::escTimeoutNs - 1, out);
    EXPECT_TRUE(out.empty()) << "too early: a sequence may still follow";
    d.expire(1'000 + KeyDecoder::escTimeoutNs, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key.name, KeyName::Esc);
    EXPECT_EQ(d.expiresAtNs(), INT64_MAX);
    // A sequence cut short is given as typed: Esc, then its characters.
    out.clear();
    d.feed("\x1b[1;", 0, out);
    d.expire(KeyDecoder::escTimeoutNs, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].key.name, KeyName::Esc);
    EXPECT_EQ(out[1].key.ch, '[');
    EXPECT_EQ(out[3].key.ch, ';');
}
