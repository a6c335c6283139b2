#include "recording/element_file.h"

#include "startup/program_state.h"

namespace didah {

namespace {

constexpr int kRingLast = 10000;  // the element ring uses slots 0..10000
constexpr char kDosEof = 26;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool endsValue(char c) { return isBlank(c) || isLineEnd(c) || c == ',' || c == kDosEof; }

}  // namespace

std::string elementText(int16_t value) {
    // Widened first: -(-32768) does not fit in 16 bits.
    const int v = value;
    return (v < 0 ? "-" + std::to_string(-v) : " " + std::to_string(v)) + " ";
}

std::string elementsText(std::span<const int16_t> values) {
    std::string text;
    for (const int16_t v : values) {
        if (v != 0) text += elementText(v);
    }
    return text;
}

std::string elementLogText() {
    const int start = logs.elementLogIndex;
    std::string text;
    for (int i = 0; i <= kRingLast; ++i) {
        const int slot = (start + i) % (kRingLast + 1);
        const int16_t v = logs.elementLog[static_cast<size_t>(slot)];
        if (v != 0) text += elementText(v);
    }
    return text;
}

ElementReadResult parseElements(std::string_view text, std::span<int16_t> out) {
    ElementReadResult result;
    size_t pos = 0;
    const size_t size = text.size();
    while (result.count < out.size()) {
        while (pos < size && (isBlank(text[pos]) || isLineEnd(text[pos]))) ++pos;
        if (pos >= size || text[pos] == kDosEof) break;

        const size_t start = pos;
        while (pos < size && !endsValue(text[pos])) ++pos;
        const std::string_view token = text.substr(start, pos - start);

        size_t i = 0;
        bool negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
        bool digits = i < token.size();
        long magnitude = 0;
        for (; i < token.size() && digits; ++i) {
            const char c = token[i];
            if (c < '0' || c > '9') {
                digits = false;
            } else if (magnitude <= 32768) {
                // Stops growing once out of range, so a long run of digits cannot overflow.
                magnitude = magnitude * 10 + (c - '0');
            }
        }
        if (!digits) {
            result.stop = ElementReadStop{ElementReadStop::Kind::NotANumber, result.count, start};
            break;
        }
        const long value = negative ? -magnitude : magnitude;
        if (value < -32768 || value > 32767) {
            result.stop = ElementReadStop{ElementReadStop::Kind::OutOfRange, result.count, start};
            break;
        }
        out[result.count++] = static_cast<int16_t>(value);

        while (pos < size && isBlank(text[pos])) ++pos;
        if (pos < size && text[pos] == ',') {
            ++pos;
        } else if (pos < size && text[pos] == '\r') {
            ++pos;
            if (pos < size && text[pos] == '\n') ++pos;
        } else if (pos < size && text[pos] == '\n') {
            ++pos;
        }
    }
    return result;
}

std::string readStopMessage(const ElementReadStop& stop) {
    const char* what = stop.kind == ElementReadStop::Kind::OutOfRange ? "NUMERO FUORI LIMITE"
                                                                        : "DATO NON NUMERICO";
    // Positions count from 0 as in the replay; characters from 1 as in an editor.
    return std::string("LETTURA FERMATA: ") + what + " IN POSIZIONE " +
           std::to_string(stop.position) + " (CARATTERE " + std::to_string(stop.offset + 1) + ")";
}

}  // namespace didah
