#include "frontends/terminal/terminal_front_end.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>

#include "frontends/terminal/ansi_render.h"
#include "frontends/terminal/skimmer_panel.h"
#include "platform/skimmer_view.h"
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

TerminalFrontEnd::TerminalFrontEnd(int inFd, int outFd) : inFd_(inFd), tty_(inFd, outFd), writer_(outFd) {
    // Standard error on this terminal would write over the screen: its notices wait for the end.
    if (isatty(STDERR_FILENO)) {
        platform::holdNotices(true);
        heldNotices_ = true;
    }
}

TerminalFrontEnd::~TerminalFrontEnd() {
    writer_.drain();
    tty_.restore();
    if (heldNotices_) platform::holdNotices(false);
}

int64_t TerminalFrontEnd::nextDueNs() { return std::numeric_limits<int64_t>::max(); }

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
        panelShown_ = false;
    }
    TermFrame frame = captureFrame();
    out += renderFrame(shown_ ? &*shown_ : nullptr, frame);
    bool lineChanged = !lineShown_ || status.version != lineVersion_;
    std::string lineOut;
    if (lineChanged) {
        // The station line, in reverse video across the whole width, on the row under the screen;
        // where there is a second row, the notice goes there and the first keeps the rest whole.
        const size_t width = static_cast<size_t>(cols);
        auto row = [&](int at, std::string text) {
            text.append(width - platform::displayWidth(text), ' ');
            lineOut += "\x1b[" + std::to_string(at) + ";1H\x1b[0;7m" + text + "\x1b[0m";
        };
        if (rows > neededRows) {
            row(frameRows + 1, platform::stationStateText(status, width));
            row(frameRows + 2, platform::stationNoticeText(status, width));
        } else {
            row(frameRows + 1, platform::stationLineText(status, width));
        }
        // The audio input's figures change the record often; the line is sent when its text moved.
        if (lineShown_ && lineOut == shownLine_) lineChanged = false;
        else out += lineOut;
    }
    // The skimmer's view, when it runs, in the rows under the station line.
    const platform::SkimmerView view = platform::skimmerView();
    const int panelTop = frameRows + (rows > neededRows ? 3 : 2);
    const bool panelChanged = view.version != 0 && (!panelShown_ || view.version != panelVersion_);
    if (panelChanged && rows >= panelTop + 1) {
        const std::vector<std::string> panel = skimmerPanelRows(view, cols, rows - panelTop + 1);
        for (size_t i = 0; i < panel.size(); ++i)
            out += "\x1b[" + std::to_string(panelTop + int(i)) + ";1H\x1b[0m" + panel[i];
    }
    if (out.empty()) return;
    // Sent only when the last frame is out; the next one is then drawn against what was.
    if (writer_.trySubmit(std::move(out))) {
        if (panelChanged) {
            panelShown_ = true;
            panelVersion_ = view.version;
        }
        shown_ = frame;
        lineVersion_ = status.version;
        if (lineChanged) {
            lineShown_ = true;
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
