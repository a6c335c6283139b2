// The bytes a terminal sends for the keys, turned back into keys: characters (UTF-8 taken to
// code page 437), control keys, and the escape sequences of xterm, the VT220, rxvt and the Linux
// console for the function keys, arrows and editing keys with their Shift, Ctrl and Alt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"

namespace terminal {

struct TerminalKey {
    enum class Kind : uint8_t { Press, Interrupt } kind = Kind::Press;  // Interrupt: Ctrl+C
    platform::KeyPress key{};
};

class KeyDecoder {
public:
    // An Esc with nothing after it for this long is the Esc key, not the start of a sequence.
    static constexpr int64_t escTimeoutNs = 50'000'000;

    // Bytes read at wall time nowNs; the keys they complete are appended to `out`.
    void feed(std::string_view bytes, int64_t nowNs, std::vector<TerminalKey>& out);
    // Once the time is up, a lone Esc (or a sequence that never finished) is given as typed.
    void expire(int64_t nowNs, std::vector<TerminalKey>& out);
    // When expire has something to do; INT64_MAX when nothing waits.
    int64_t expiresAtNs() const;

private:
    enum class Step { Done, Incomplete };
    Step decodeOne(std::vector<TerminalKey>& out);
    std::string pending_;
    int64_t pendingSinceNs_ = 0;
};

}  // namespace terminal
