#include "platform/hosts/text_out.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/cp437.h"
#include "platform/station_status.h"

namespace platform {

namespace {
constexpr int kPlainWidth = 72;
}

TextOut::TextOut(int fd, bool plain) : fd_(fd), plain_(plain) {}

TextOut::~TextOut() {
    finish();
    if (fd_ != STDOUT_FILENO) ::close(fd_);
}

void TextOut::put(const std::string& bytes) {
    if (failed_) return;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A reader that went away stops the text, never the station.
            failed_ = true;
            notice(std::string("--text-out: cannot write any more (") + std::strerror(errno) + "); the text stops here");
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void TextOut::write(std::string_view cp437, bool sent, int64_t utcSeconds) {
    std::string text;
    for (const char c : cp437) {
        // A line is a turn: what would break it (an Enter sent) is a blank in it.
        const auto code = static_cast<uint8_t>(c);
        text += code < 32 ? ' ' : c;
    }
    if (text.empty()) return;
    if (plain_) {
        // A recording's text alone, in lines of readable length broken between words.
        std::string out, part;
        for (const char c : text) {
            if (c == ' ' && column_ >= kPlainWidth) {
                out += cp437ToUtf8(part) + "\n";
                part.clear();
                column_ = 0;
                continue;
            }
            part += c;
            ++column_;
        }
        lineOpen_ = column_ > 0;
        put(out + cp437ToUtf8(part));
        return;
    }
    std::string out;
    if (lineOpen_ && sent != sent_ && !plain_) {
        out += "\n";
        lineOpen_ = false;
    }
    if (!lineOpen_ && !plain_) out += utcStamp(utcSeconds) + (sent ? " TX " : " RX ");
    lineOpen_ = true;
    sent_ = sent;
    out += cp437ToUtf8(text);
    put(out);
}

void TextOut::finish() {
    if (!lineOpen_) return;
    lineOpen_ = false;
    put("\n");
}

std::string utcStamp(int64_t utcSeconds) {
    const time_t t = static_cast<time_t>(utcSeconds);
    tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::unique_ptr<TextOut> openTextOut(const std::string& path, bool plain) {
    // Writing to a reader that has gone raises SIGPIPE; the write's error is handled instead.
    ::signal(SIGPIPE, SIG_IGN);
    if (path == "-") return std::make_unique<TextOut>(STDOUT_FILENO, plain);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("--text-out: cannot write " + path + ": " + std::strerror(errno));
    return std::make_unique<TextOut>(fd, plain);
}

}  // namespace platform

// ---------------------------------------------------------------------------------------------
// The machine's text-out service.

#include "platform/machine.h"
#include "platform/rig_link.h"
#include "platform/runtime.h"
#include "platform/time_base.h"

namespace platform {

namespace {
std::unique_ptr<TextOut> boundTextOut;
}

void detail::resetTextOut(std::unique_ptr<TextOut> out) { boundTextOut = std::move(out); }

void finishTextOut() {
    if (boundTextOut) boundTextOut->finish();
}

void sentTextDropped() { detail::rigDropped(); }

void textOut(std::string_view cp437, bool sent) {
    if (sent) detail::rigSent(cp437);
    if (!boundTextOut) return;
    const detail::TimeBase& t = detail::timeBase;
    // A virtual-time run is on the first day of 1970, at --start-time plus machine time.
    const int64_t utc = t.virtualTime ? t.startTimeSeconds + t.now / 1'000'000'000 : static_cast<int64_t>(::time(nullptr));
    boundTextOut->write(cp437, sent, utc);
}

}  // namespace platform
