// Line input as the BASIC console did it: prompt, "? ", an editable line, Enter.
#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/events.h"
#include "platform/machine.h"
#include "platform/time_base.h"

namespace platform {

namespace {

constexpr size_t maxLineLength = 255;

std::string nextKey() {
    for (;;) {
        std::string k = inkey();
        if (!k.empty()) return k;
        detail::waitForInput(detail::never);
    }
}

void eraseLastCell() {
    int row = cursorRow(), col = cursorCol();
    if (col > 1) {
        --col;
    } else if (row > 1) {
        --row;
        col = 80;
    }
    locate(row, col);
    print(" ");
    locate(row, col);
}

std::string readLine(std::string_view prompt, bool stayOnLine) {
    detail::NoEventService noEvents;
    print(prompt);
    print("? ");
    std::string line;
    for (;;) {
        std::string k = nextKey();
        if (k[0] == '\0') continue;  // arrows and other extended keys do not edit here
        unsigned char c = static_cast<unsigned char>(k[0]);
        if (c == '\r') break;
        if (c == '\b') {
            if (!line.empty()) {
                line.pop_back();
                eraseLastCell();
            }
        } else if (c == 27) {
            while (!line.empty()) {
                line.pop_back();
                eraseLastCell();
            }
        } else if (c >= 32 && line.size() < maxLineLength) {
            line.push_back(static_cast<char>(c));
            print(std::string_view(k.data(), 1));
        }
    }
    if (!stayOnLine) printLine();
    return line;
}

enum class Parsed { Ok, NotInteger, Overflow };

// One integer, blanks around it allowed. An empty reply is no integer: taken as 0 it would turn
// an accidental Enter into a transmit unit of 0.
Parsed parseInteger(const std::string& text, int16_t& value) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return Parsed::NotInteger;
    size_t e = text.find_last_not_of(' ');
    std::string t = text.substr(b, e - b + 1);
    size_t i = 0;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') negative = t[i++] == '-';
    if (i >= t.size()) return Parsed::NotInteger;
    long long v = 0;
    bool big = false;
    for (; i < t.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return Parsed::NotInteger;
        if (v < 1'000'000) v = v * 10 + (t[i] - '0');
        else big = true;
    }
    if (negative) v = -v;
    if (big || v < -32768 || v > 32767) return Parsed::Overflow;
    value = static_cast<int16_t>(v);
    return Parsed::Ok;
}

}  // namespace

int16_t inputInteger(std::string_view prompt, bool stayOnLine) {
    for (;;) {
        std::string reply = readLine(prompt, stayOnLine);
        int16_t value = 0;
        Parsed p = parseInteger(reply, value);
        if (p == Parsed::Ok) return value;
        if (stayOnLine) printLine();
        if (p == Parsed::Overflow) printLine("Overflow");
        printLine("Redo from start");
    }
}

std::string inputText(std::string_view prompt, bool stayOnLine) { return readLine(prompt, stayOnLine); }

}  // namespace platform
