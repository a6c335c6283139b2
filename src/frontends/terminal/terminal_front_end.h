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

// Said when input mode 3 starts: a terminal reports keys, never a key held down on its own.
inline constexpr const char* straightKeyNotice =
    "input mode 3 uses Alt as the straight key, which a terminal cannot see: run it in the window";

// The terminal the screen needs: its 25 rows, the station line under them, 80 columns.
inline constexpr int neededRows = 26, neededCols = 80;
// What a smaller terminal shows instead of the screen, the program running on behind it.
std::string tooSmallText(int rows, int cols);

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
    uint64_t lineVersion_ = 0;        // the station record the line under the screen shows
    bool lineShown_ = false;
    std::string shownLine_;           // the output that drew it
    uint64_t panelVersion_ = 0;       // the skimmer's view the rows under the line show
    bool panelShown_ = false;
    int tooSmallRows_ = 0, tooSmallCols_ = 0;  // the size the "too small" text was drawn for
    bool heldNotices_ = false;        // notices kept off the terminal while it shows the screen
    bool toldStraightKey_ = false;
    int64_t nextFrameNs_ = 0;
    bool gone_ = false;               // the terminal hung up
};

}  // namespace terminal
