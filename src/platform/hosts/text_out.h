// What the station received and sent, as text for other programs to read (--text-out): UTF-8, a
// line for each turn (a stretch of receiving or of transmitting) that starts with the UTC time of
// its first character and RX or TX, and every character written out as it comes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class TextOut {
public:
    // `plain`: the text alone, without times and directions (--decode). `fd` is written without
    // buffering and is closed by the destructor unless it is standard output.
    TextOut(int fd, bool plain);
    ~TextOut();
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    // Characters (code page 437) received or sent at `utcSeconds` (seconds since 1970).
    void write(std::string_view cp437, bool sent, int64_t utcSeconds);
    // The line of the last turn ends (the end of the run).
    void finish();

private:
    void put(const std::string& bytes);
    int fd_;
    bool plain_;
    bool lineOpen_ = false, sent_ = false, failed_ = false;
    int column_ = 0;  // plain text: lines are broken at a blank past this many characters
};

// "2026-12-21T04:50:35Z".
std::string utcStamp(int64_t utcSeconds);

// Opens FILE (replacing it) or "-" for standard output. Throws std::runtime_error naming the file.
std::unique_ptr<TextOut> openTextOut(const std::string& path, bool plain);

namespace detail {
// A fresh machine takes its text out (none: nothing is written).
void resetTextOut(std::unique_ptr<TextOut> out);
}  // namespace detail

}  // namespace platform
