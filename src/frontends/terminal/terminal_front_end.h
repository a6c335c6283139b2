// The program in a terminal (--display=terminal), for a station reached over SSH. Runs on the
// program's own thread: keys are read and the screen is drawn at the machine's polls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontends/terminal/cell_frame.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/output_writer.h"
#include "frontends/terminal/tty_session.h"
#include "platform/runtime.h"
#include "platform/station_status.h"

namespace terminal {

// Said when input mode 3 starts: a terminal reports keys, never a key held down on its own.
inline constexpr const char* straightKeyNotice =
    "input mode 3 uses Alt as the straight key, which a terminal cannot see: run it in the window";

// The terminal the screen needs: its 25 rows and 80 columns (the Linux console's text mode). The
// station line goes under them when there is a 26th row, else into the terminal's title.
inline constexpr int neededRows = 25, neededCols = 80;

// Said once when the terminal has no row for the station line.
inline constexpr const char* lineInTitleNotice =
    "the terminal has 25 rows, all of them the program's screen: the station line is in the terminal's title";
inline constexpr const char* lineLeftOutNotice =
    "the terminal has 25 rows, all of them the program's screen, and no title: the station line is left out "
    "(a 26th row shows it)";

// The rows under the screen, from row 26 down to the terminal's last: the state and the ports;
// what the page asks, with the notice when there is no third row; the recent notices, newest first.
std::vector<std::string> stationRows(const platform::StationStatus& status, int rows, size_t width, int64_t nowNs);

// The terminal's title (OSC 2) holding `text`, its control characters left out.
std::string titleSequence(const std::string& text);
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
    bool lineShown_ = false;
    std::string shownLine_;           // the output that drew it
    int tooSmallRows_ = 0, tooSmallCols_ = 0;  // the size the "too small" text was drawn for
    bool heldNotices_ = false;        // notices kept off the terminal while it shows the screen
    bool toldStraightKey_ = false;
    bool toldNoLineRow_ = false;      // the 25-row terminal's station line said to be elsewhere
    bool titleSet_ = false;           // the terminal's title holds the station line
    bool titleKnown_;                 // the terminal shows a title (not the Linux console)
    int64_t nextFrameNs_ = 0;
    bool gone_ = false;               // the terminal hung up
};

}  // namespace terminal
