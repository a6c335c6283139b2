// The cwdaemon protocol, as Linux loggers speak it to UDP port 6789: a datagram is either text to
// key or an escape request (Esc, a letter or digit, a value). Reading one touches nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "state/transmitter_state.h"

namespace didah::cwdaemon {

inline constexpr char kEscape = 27;

struct TextRequest {
    // Characters in this program's transmit codes, speed steps and half spaces, in order.
    std::vector<RemoteItem> items;
    // Something in it is keyed (cwdaemon answers nothing for a text that keys nothing).
    bool keyable = false;
    // A '^' ends the text: what came before it goes back once it has been keyed.
    std::optional<std::string> caretReply;
};

struct EscapeRequest {
    char code = 0;      // '0', '2', ..., 'a', 'h', ...
    std::string value;  // the rest of the datagram
};

using ParsedRequest = std::variant<TextRequest, EscapeRequest>;

ParsedRequest parseRequest(std::string_view datagram);

// A character as cwdaemon keys it (libcw's set, with '*' for AR) in this program's transmit code
// as it goes into the queue (letters in lower case, which the queue sends as letters); nullopt
// for what this program cannot key. Its "@" is never one: here "@" ends the transmission.
std::optional<uint8_t> transmitCode(uint8_t c);

// The number of an escape request's value, as cwdaemon takes it: optional blanks, an optional
// sign, digits, optional blanks or a line end; nullopt for anything else.
std::optional<long> requestNumber(std::string_view value);

// The names of the escape requests, for what the station line says about them.
const char* escapeName(char code);

}  // namespace didah::cwdaemon
