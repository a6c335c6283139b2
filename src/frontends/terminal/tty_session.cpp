#include "frontends/terminal/tty_session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace terminal {

namespace {

std::atomic<bool> resized{false};

extern "C" void onResize(int) { resized = true; }

// Hang-up and termination stay with the station's own handlers, which release the lines at once.
struct sigaction savedWinch;

void writeAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void handle(int sig, void (*fn)(int), struct sigaction* saved) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, saved);
}

}  // namespace

TtySession::TtySession(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {
    if (!isatty(inFd) || !isatty(outFd))
        throw std::runtime_error("the terminal front end needs a terminal on standard input and output");
    if (tcgetattr(inFd, &saved_) != 0)
        throw std::runtime_error(std::string("cannot set the terminal up: ") + std::strerror(errno));
    termios raw = saved_;
    // Every key as it comes: no line editing, no echo, no signals from Ctrl+C (it is read as a
    // key and asks to leave), no translation of CR.
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(inFd, TCSANOW, &raw) != 0)
        throw std::runtime_error(std::string("cannot set the terminal up: ") + std::strerror(errno));
    active_ = true;
    resized = false;
    handle(SIGWINCH, onResize, &savedWinch);
    // Alternate screen, cursor hidden, screen cleared.
    writeAll(outFd_, "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J");
}

TtySession::~TtySession() { restore(); }

void TtySession::restore() {
    if (!active_) return;
    active_ = false;
    writeAll(outFd_, "\x1b[0m\x1b[?25h\x1b[?1049l");
    tcsetattr(inFd_, TCSADRAIN, &saved_);
    sigaction(SIGWINCH, &savedWinch, nullptr);
}

// A terminal that does not tell its size (a serial console) is taken to fit the screen and the
// station line, rather than be told for ever that it is too small.
int TtySession::rows() const {
    winsize ws{};
    if (ioctl(outFd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return 26;
    return ws.ws_row;
}

int TtySession::cols() const {
    winsize ws{};
    if (ioctl(outFd_, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return 80;
    return ws.ws_col;
}

bool TtySession::takeResized() { return resized.exchange(false); }

}  // namespace terminal
