// The program in a terminal (--display=terminal), for a station reached over SSH. Runs on the
// program's own thread: keys are read and the screen is drawn at the machine's polls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "frontends/terminal/cell_frame.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/output_writer.h"
#include "frontends/terminal/tty_session.h"
#include "platform/runtime.h"

namespace terminal {

// The line under the screen.
inline constexpr const char* noticeText =
    "Terminal: input mode 3 (Alt as straight key) needs the window. F12 = Ctrl+Alt+F9";

class TerminalFrontEnd final : public platform::FrontEnd {
public:
    // At most this often the screen is drawn (30 times a second).
    static constexpr int64_t framePeriodNs = 1'000'000'000 / 30;

    // Takes the terminal over. Throws std::runtime_error when the descriptors are no terminal.
    TerminalFrontEnd(int inFd, int outFd);
    ~TerminalFrontEnd() override;

    int64_t nextDueNs() override;
    void deliverDue(int64_t nowNs) override;
    bool finished() override;
    std::string lostReason() override;
    void waitForInput(int64_t maxWaitNs) override;

private:
    void readInput();
    void draw();

    int inFd_;
    TtySession tty_;
    OutputWriter writer_;
    KeyDecoder decoder_;
    std::optional<TermFrame> shown_;  // what the terminal shows; empty: unknown
    int64_t nextFrameNs_ = 0;
    bool gone_ = false;               // the terminal hung up
};

}  // namespace terminal
