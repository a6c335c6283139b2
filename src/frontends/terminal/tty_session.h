// The terminal taken over for the run: raw keys, no echo, the alternate screen, no cursor; and
// given back as it was, whatever way the run ends.
#pragma once

#include <termios.h>

namespace terminal {

class TtySession {
public:
    // Throws std::runtime_error when `inFd` or `outFd` is not a terminal.
    TtySession(int inFd, int outFd);
    ~TtySession();
    TtySession(const TtySession&) = delete;
    TtySession& operator=(const TtySession&) = delete;

    // The screen as it was, the cursor back, the line discipline restored. Safe to repeat.
    void restore();
    int rows() const;
    int cols() const;

    // Set by SIGWINCH: the terminal changed size. Each call takes the news.
    static bool takeResized();

private:
    int inFd_, outFd_;
    termios saved_{};
    bool active_ = false;
};

}  // namespace terminal
