#include "frontends/terminal/terminal_front_end.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "frontends/terminal/ansi_render.h"
#include "platform/station_line.h"

namespace terminal {

namespace {
int64_t wallNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

std::string tooSmallText(int rows, int cols) {
    return "DIDAH needs a terminal of at least " + std::to_string(neededCols) + "x" + std::to_string(neededRows) +
           "; this one is " + std::to_string(cols) + "x" + std::to_string(rows) +
           ". Make it larger: the program runs on meanwhile.";
}

namespace {

// The text in rows of `width` characters, broken at blanks, in `rows` rows at most (the last cut
// when it does not fit); one empty row for an empty text.
std::vector<std::string> wrapped(const std::string& text, size_t width, size_t rows) {
    std::vector<std::string> out;
    std::string rest = text;
    while (out.size() + 1 < rows && platform::displayWidth(rest) > width) {
        // The last blank within the width, counted in characters.
        size_t chars = 0, cut = std::string::npos;
        for (size_t i = 0; i < rest.size() && chars <= width; ++i) {
            if ((static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80) continue;
            if (rest[i] == ' ') cut = i;
            ++chars;
        }
        if (cut == std::string::npos || cut == 0) break;
        out.push_back(rest.substr(0, cut));
        rest = rest.substr(cut + 1);
    }
    out.push_back(platform::cutTo(rest, width));
    return out;
}

}  // namespace

std::vector<std::string> stationRows(const platform::StationStatus& status, int rows, size_t width, int64_t nowNs) {
    std::vector<std::string> out;
    const int spare = rows - frameRows;
    if (spare <= 0) return out;
    if (spare == 1) {
        out.push_back(platform::stationLineText(status, width, nowNs));
        return out;
    }
    out.push_back(platform::stationStateText(status, width));
    const std::string prompt = platform::stationPromptText(status);
    if (spare == 2) {
        const std::string notice = platform::stationNoticeText(status, std::string::npos, nowNs);
        out.push_back(platform::cutTo(prompt.empty() || notice.empty() ? prompt + notice : prompt + " | " + notice,
                                      width));
        return out;
    }
    // A long question takes the rows it needs, one at least being left for the newest notice.
    const std::vector<std::string> asked = wrapped(prompt, width, static_cast<size_t>(spare - 2));
    out.insert(out.end(), asked.begin(), asked.end());
    for (const std::string& n : platform::recentNotices(status, static_cast<size_t>(spare - 1) - asked.size()))
        out.push_back(platform::cutTo(n, width));
    while (static_cast<int>(out.size()) < spare) out.emplace_back();
    return out;
}

std::string titleSequence(const std::string& text) {
    std::string clean;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
    return "\x1b]2;" + clean + "\x07";
}

TerminalFrontEnd::TerminalFrontEnd(int inFd, int outFd) : inFd_(inFd), tty_(inFd, outFd), writer_(outFd) {
    // The Linux console shows no title; every other terminal understood here does.
    const char* term = std::getenv("TERM");
    titleKnown_ = !(term && std::string(term).rfind("linux", 0) == 0);
    // Standard error on this terminal would write over the screen: its notices wait for the end.
    if (isatty(STDERR_FILENO)) {
        platform::holdNotices(true);
        heldNotices_ = true;
    }
}

TerminalFrontEnd::~TerminalFrontEnd() {
    // The title the terminal had before (xterm's title stack; others ignore the request).
    writer_.drain();
    if (titleSet_ && writer_.trySubmit("\x1b[23;0t")) writer_.drain();
    tty_.restore();
    if (heldNotices_) platform::holdNotices(false);
}

int64_t TerminalFrontEnd::nextDueNs() {
    // The next frame, and the moment a lone Esc byte stops waiting for the rest of a sequence,
    // both by the wall clock; keys are picked up at the machine's own polls.
    return platform::machineTimeAtWallNs(std::min(nextFrameNs_, decoder_.expiresAtNs()));
}

bool TerminalFrontEnd::finished() { return false; }  // only the program ends the run

std::string TerminalFrontEnd::lostReason() {
    if (gone_ || writer_.failed()) return "the terminal is gone";
    return {};
}

void TerminalFrontEnd::readInput() {
    std::vector<TerminalKey> keys;
    char buf[256];
    for (;;) {
        ssize_t n = ::read(inFd_, buf, sizeof buf);
        if (n > 0) {
            decoder_.feed(std::string_view(buf, static_cast<size_t>(n)), wallNowNs(), keys);
            if (n == static_cast<ssize_t>(sizeof buf)) continue;
            break;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // n == 0 with VMIN 0 is simply "nothing now"; the end of the terminal shows in poll.
        break;
    }
    decoder_.expire(wallNowNs(), keys);
    for (const TerminalKey& k : keys) {
        // Ctrl+C asks to leave, as closing the window does.
        if (k.kind == TerminalKey::Kind::Interrupt) platform::requestClose();
        else platform::pressKey(k.key);
    }
}

void TerminalFrontEnd::deliverDue(int64_t) {
    pollfd p{inFd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
        // A hung-up terminal also reads as ready: what it still holds is read, then it is gone.
        if (p.revents & POLLIN) readInput();
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) gone_ = true;
    } else if (decoder_.expiresAtNs() <= wallNowNs()) {
        readInput();
    }
    if (wallNowNs() >= nextFrameNs_) draw();
}

void TerminalFrontEnd::draw() {
    nextFrameNs_ = wallNowNs() + framePeriodNs;
    std::string out;
    if (TtySession::takeResized()) shown_.reset();
    const int rows = tty_.rows(), cols = tty_.cols();
    if (rows < neededRows || cols < neededCols) {
        // Drawn once for each size; the screen is drawn whole again once there is room.
        if (rows == tooSmallRows_ && cols == tooSmallCols_) return;
        if (writer_.trySubmit("\x1b[0m\x1b[2J\x1b[1;1H" + tooSmallText(rows, cols))) {
            tooSmallRows_ = rows;
            tooSmallCols_ = cols;
            shown_.reset();
        }
        return;
    }
    tooSmallRows_ = tooSmallCols_ = 0;
    const platform::StationStatus status = platform::stationStatus();
    if (status.inputMode == '3' && !toldStraightKey_) {
        toldStraightKey_ = true;
        platform::notice(straightKeyNotice);
        nextFrameNs_ = 0;  // the line is drawn with the notice at the next poll
    }
    if (!shown_) {
        out += "\x1b[0m\x1b[2J";
        lineShown_ = false;
    }
    TermFrame frame = captureFrame();
    out += renderFrame(shown_ ? &*shown_ : nullptr, frame);
    // The station line is drawn again whenever its text moved: a notice that has waited its
    // turn comes up with no change to the record.
    const int64_t now = platform::noticeClockNs();
    const size_t width = static_cast<size_t>(cols);
    std::string lineOut;
    if (rows == frameRows) {
        if (!toldNoLineRow_) {
            toldNoLineRow_ = true;
            platform::notice(titleKnown_ ? lineInTitleNotice : lineLeftOutNotice);
        }
        if (titleKnown_) {
            const std::string line = platform::stationLineText(platform::stationStatus(), std::string::npos, now);
            // The terminal's own title is kept on its stack, to come back at the end.
            if (!titleSet_) lineOut += "\x1b[22;0t";
            lineOut += titleSequence(line.empty() ? "DIDAH" : "DIDAH - " + line);
        }
    } else {
        // In reverse video across the whole width, on the rows under the screen.
        int at = frameRows + 1;
        for (std::string text : stationRows(status, rows, width, now)) {
            text.append(width - platform::displayWidth(text), ' ');
            lineOut += "\x1b[" + std::to_string(at++) + ";1H\x1b[0;7m" + text + "\x1b[0m";
        }
    }
    // The audio input's figures change the record often; the line is sent when its text moved.
    const bool lineChanged = !lineShown_ || lineOut != shownLine_;
    if (lineChanged) out += lineOut;
    if (out.empty()) return;
    // Sent only when the last frame is out; the next one is then drawn against what was.
    if (writer_.trySubmit(std::move(out))) {
        shown_ = frame;
        if (lineChanged) {
            lineShown_ = true;
            if (rows == frameRows && titleKnown_) titleSet_ = true;
            shownLine_ = std::move(lineOut);
        }
    }
}

void TerminalFrontEnd::waitForInput(int64_t maxWaitNs) {
    int64_t now = wallNowNs();
    int64_t until = std::min({maxWaitNs, std::max<int64_t>(0, nextFrameNs_ - now),
                              std::max<int64_t>(0, decoder_.expiresAtNs() - now)});
    pollfd p{inFd_, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>((until + 999'999) / 1'000'000));
}

}  // namespace terminal
