#include "recording/element_file.h"

#include "state/program_state.h"

namespace didah {

namespace {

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
    for (int i = 0; i <= kElementRingLast; ++i) {
        const int slot = (start + i) % (kElementRingLast + 1);
        const int16_t v = logs.elementLog[static_cast<size_t>(slot)];
        if (v != 0) text += elementText(v);
    }
    return text;
}

namespace {

// The bytes of an element file one at a time with one of look-ahead; -1 at the end.
class TextSource {
public:
    explicit TextSource(std::string_view text) : text_(text) {}
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
    void advance() { ++pos_; }
    size_t offset() const { return pos_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

class FileSource {
public:
    explicit FileSource(platform::InputFile& file) : file_(file) { next_ = file_.readByte(); }
    int peek() const { return next_; }
    void advance() {
        ++offset_;
        next_ = file_.readByte();
    }
    size_t offset() const { return offset_; }

private:
    platform::InputFile& file_;
    int next_;
    size_t offset_ = 0;
};

// Stops as soon as it knows the outcome: at the first character that cannot belong to a
// number, and once `out` is full, so nothing after that is ever read.
template <class Source>
ElementReadResult readValues(Source& in, std::span<int16_t> out) {
    ElementReadResult result;
    const auto at = [&](auto test) {
        const int c = in.peek();
        return c >= 0 && test(static_cast<char>(c));
    };
    while (result.count < out.size()) {
        while (at([](char c) { return isBlank(c) || isLineEnd(c); })) in.advance();
        if (in.peek() < 0 || in.peek() == kDosEof) break;

        const size_t start = in.offset();
        bool negative = false;
        if (at([](char c) { return c == '+' || c == '-'; })) {
            negative = in.peek() == '-';
            in.advance();
        }
        bool digits = !at(endsValue) && in.peek() >= 0;
        long magnitude = 0;
        while (digits && in.peek() >= 0 && !at(endsValue)) {
            const int c = in.peek();
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            // Stops growing once out of range, so a long run of digits cannot overflow.
            if (magnitude <= 32768) magnitude = magnitude * 10 + (c - '0');
            in.advance();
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

        while (at(isBlank)) in.advance();
        if (in.peek() == ',') {
            in.advance();
        } else if (in.peek() == '\r') {
            in.advance();
            if (in.peek() == '\n') in.advance();
        } else if (in.peek() == '\n') {
            in.advance();
        }
    }
    return result;
}

}  // namespace

ElementReadResult parseElements(std::string_view text, std::span<int16_t> out) {
    TextSource in(text);
    return readValues(in, out);
}

ElementReadResult readElements(platform::InputFile& file, std::span<int16_t> out) {
    FileSource in(file);
    return readValues(in, out);
}

std::string readStopMessage(const ElementReadStop& stop) {
    const char* what = stop.kind == ElementReadStop::Kind::OutOfRange ? "NUMERO FUORI LIMITE"
                                                                        : "DATO NON NUMERICO";
    // Positions count from 0 as in the replay; characters from 1 as in an editor.
    return std::string("LETTURA FERMATA: ") + what + " IN POSIZIONE " +
           std::to_string(stop.position) + " (CARATTERE " + std::to_string(stop.offset + 1) + ")";
}

}  // namespace didah
