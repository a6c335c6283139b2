// Keys for the recording dialogues in tests that drive the program in-process.
#pragma once

#include <string_view>

#include "platform/runtime.h"

namespace recordingtest {

// Each character as a key; '\r' is Enter.
inline void typeKeys(std::string_view text) {
    for (const char c : text) {
        platform::KeyPress k;
        if (c == '\r') {
            k.name = platform::KeyName::Enter;
        } else {
            k.ch = static_cast<uint8_t>(c);
        }
        platform::pressKey(k);
    }
}

}  // namespace recordingtest
