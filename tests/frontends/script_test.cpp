// The script language of scripted runs.
#include <gtest/gtest.h>

#include "frontends/headless/script.h"

using namespace headless;
using platform::KeyName;

// A plus both joins modifiers to a key and is a key itself, so in "Shift++" the first one
// separates and the second is the key.
TEST(ScriptKeys, TokensGiveKeysAndModifiers) {
    struct Case {
        const char* token;
        KeyName name;
        // The character as one code page 437 byte, so è, two bytes in UTF-8, is 0x8A; named keys
        // carry 0.
        uint8_t ch;
        uint8_t mods;
    };
    const Case cases[] = {
        {"a", KeyName::Char, 'a', 0},
        {"+", KeyName::Char, '+', 0},
        {"è", KeyName::Char, 0x8A, 0},
        {"Esc", KeyName::Esc, 0, 0},
        {"enter", KeyName::Enter, 0, 0},
        {"F10", KeyName::F10, 0, 0},
        {"Shift+F2", KeyName::F2, 0, platform::modShift},
        {"Ctrl+Alt+F9", KeyName::F9, 0, platform::modCtrl | platform::modAlt},
        {"Shift+c", KeyName::Char, 'C', platform::modShift},
        {"Shift++", KeyName::Char, '+', platform::modShift},
    };
    for (const Case& c : cases) {
        platform::KeyPress k = parseKeyToken(c.token);
        EXPECT_EQ(k.name, c.name) << c.token;
        EXPECT_EQ(k.ch, c.ch) << c.token;
        EXPECT_EQ(k.modifiers, c.mods) << c.token;
    }
}

TEST(ScriptParse, WaitsScheduleTheLinesAfterThem) {
    Script s = parseScript("# comment\n\nkey 5\nwait 250\ntype ab c\r\nwait 1000\nalt down\nsnapshot x.txt\n");
    // Only key, type, alt and snapshot make entries; the comment, the blank line and the two waits
    // make none.
    ASSERT_EQ(s.lines.size(), 4u);
    EXPECT_EQ(s.lines[0].dueNs, 0);
    EXPECT_EQ(s.lines[1].dueNs, 250'000'000);
    // The carriage return before the newline must not count as a fifth key.
    EXPECT_EQ(std::get<KeysAction>(s.lines[1].action).keys.size(), 4u);  // a, b, blank, c
    // Waits add up from the start of the script: 250 ms + 1000 ms = 1250 ms.
    EXPECT_EQ(s.lines[2].dueNs, 1'250'000'000);
    EXPECT_TRUE(std::get<AltAction>(s.lines[2].action).down);
    EXPECT_EQ(std::get<SnapshotAction>(s.lines[3].action).path, "x.txt");
    EXPECT_EQ(s.endNs, 1'250'000'000);
}

TEST(ScriptParse, UnreadableLinesNameTheirNumber) {
    // Line numbers start at 1 and count blank lines too. In the last case each wait is about 31.7
    // years, so three stay under the limit at about 95 and the fourth passes it.
    const std::pair<const char*, const char*> cases[] = {
        {"key 1\nfrobnicate\n", "line 2: unknown instruction 'frobnicate'"},
        {"wait abc\n", "line 1: 'wait' takes a whole number of milliseconds, not 'abc'"},
        {"\n\nkey Hyper+F1\n", "line 3: unknown modifier 'Hyper'"},
        {"key F13\n", "line 1: unknown key 'F13'"},
        {"key\n", "line 1: 'key' needs at least one key"},
        {"alt sideways\n", "line 1: 'alt' takes 'down' or 'up'"},
        {"type 漢\n", "line 1: text with a character outside code page 437"},
        {"wait 999999999999\nwait 999999999999\nwait 999999999999\nwait 999999999999\n",
         "line 4: the waits add up to more than a hundred years"},
    };
    for (const auto& [text, message] : cases) {
        try {
            parseScript(text);
            // Without this, a script parsed without an exception would pass the test unnoticed.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ScriptError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}
