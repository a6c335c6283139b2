/*
 * Turns one datagram into either a list of items to key or an escape code with its value, without
 * touching any state. parseRequest decides by the first byte; in a text it passes each character
 * that is not a speed step or a half space through transmitCode and skips those that have no code.
 * The value of an escape stays a string, which the caller gives to requestNumber where it needs a
 * number.
 */
#include "station/cwdaemon_protocol.h"

#include <cctype>

namespace didah::cwdaemon {

namespace {

constexpr uint8_t kPound = 156;  // "£" of code page 437: SN, understood

RemoteItem character(uint8_t code) {
    RemoteItem item;
    item.kind = RemoteItem::Kind::Character;
    item.code = code;
    return item;
}

RemoteItem plain(RemoteItem::Kind kind) {
    RemoteItem item;
    item.kind = kind;
    return item;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<uint8_t> transmitCode(uint8_t c) {
    // Loggers send capitals, which this program would key as its run-together signs.
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
    switch (c) {
        case ' ': case '"': case '\'': case '(': case ')': case ',': case '.': case '/': case ':':
        case ';': case '=': case '?': case '&':
            return c;
        // Each character is mapped once, so an incoming '<' ends as '*' and is not turned on into
        // '+'. An incoming '+' does not get here from parseRequest, which reads it as a speed
        // step.
        case '*': return '+';      // AR
        case '<': return '*';      // SK
        case '!': return kPound;   // SN
        default: return std::nullopt;
    }
}

ParsedRequest parseRequest(std::string_view datagram) {
    if (!datagram.empty() && datagram[0] == kEscape) {
        EscapeRequest e;
        if (datagram.size() > 1) e.code = datagram[1];
        if (datagram.size() > 2) e.value = std::string(datagram.substr(2));
        return e;
    }
    TextRequest t;
    // Without a caret substr gets npos and takes the whole text. With "TU^73" the text is "TU",
    // and "73" is neither keyed nor answered.
    const size_t caret = datagram.find('^');
    const std::string_view text = datagram.substr(0, caret);
    if (caret != std::string_view::npos) t.caretReply = std::string(text);
    for (const char ch : text) {
        const auto c = static_cast<uint8_t>(ch);
        if (c == '+') t.items.push_back(plain(RemoteItem::Kind::Faster));
        else if (c == '-') t.items.push_back(plain(RemoteItem::Kind::Slower));
        else if (c == '~') {
            t.items.push_back(plain(RemoteItem::Kind::HalfSpace));
            t.keyable = true;
        } else if (const auto code = transmitCode(c)) {
            t.items.push_back(character(*code));
            t.keyable = true;
        }
    }
    return t;
}

std::optional<long> requestNumber(std::string_view value) {
    size_t i = 0;
    while (i < value.size() && blank(value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
    const size_t digits = i;
    long n = 0;
    while (i < value.size() && std::isdigit(static_cast<unsigned char>(value[i]))) {
        // Tested before the multiplication: the largest n that passes is 1,000,000, so the result
        // is at most 10,000,009 and fits a 32-bit long.
        if (n > 1'000'000) return std::nullopt;
        n = n * 10 + (value[i++] - '0');
    }
    // A sign or blanks without a digit make no number, and neither does an empty value.
    if (i == digits) return std::nullopt;
    while (i < value.size() && blank(value[i])) ++i;
    if (i != value.size()) return std::nullopt;
    return negative ? -n : n;
}

const char* escapeName(char code) {
    switch (code) {
        case '0': return "reset";
        case '2': return "speed";
        case '3': return "tone";
        case '4': return "abort";
        case '5': return "exit";
        case '6': return "word mode";
        case '7': return "weighting";
        case '8': return "keying device";
        case '9': return "port";
        case 'a': return "PTT";
        case 'b': return "SSB way";
        case 'c': return "tune";
        case 'd': return "PTT delay";
        case 'e': return "band switch";
        case 'f': return "sound system";
        case 'g': return "volume";
        case 'h': return "reply";
        default: return "unknown";
    }
}

}  // namespace didah::cwdaemon
