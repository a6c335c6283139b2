// What the station line shows outside the PC's 80x25 screen (the window's title, the line under
// the terminal's screen): what the current page asks in English, the ports and their states,
// RX/TX, the units in use, the audio input and the recent notices. The platform keeps it; the
// front ends draw it; it is never part of the screen, the snapshot or the screenshot.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"

namespace platform {

// What a port the station line lists is wired to when it is wired to nothing.
inline constexpr const char* notConnected = "not connected";

// How long a notice stays on a one-line station line before the next one waiting takes its
// place: long enough to be read, so that one notice never hides another within milliseconds.
inline constexpr int64_t noticeHoldNs = 4'000'000'000;
// How many notices are kept for the help pages and the terminal's spare rows.
inline constexpr size_t keptNotices = 8;

struct StationStatus {
    struct Binding {
        Binding() = default;
        Binding(std::string portName, std::string wiredTo) : port(std::move(portName)), device(std::move(wiredTo)) {}
        std::string port;    // "COM1", "LPT2", "audio in", ...
        std::string device;  // "/dev/ttyS0", "not connected", ...
        // Why a device named for the port is not wired ("permission denied", "busy", "absent",
        // "no port there", "gone") and what to do; both empty when it is wired or none was named.
        std::string state, advice;
        std::string named;   // the device named for a port that is not wired
        bool inUse = true;   // DIDAH.CFG chose this port (COM1 or COM2, LPT1 or LPT2)
    };
    struct Notice {
        std::string text;
        int64_t postedNs = 0;  // wall clock (steady) when it was said
        bool atOnce = false;   // the answer to a key just pressed: shown without waiting its turn
    };
    struct Prompt {
        std::string text;    // what the page asks and which keys answer it, in English
        std::string yHint;   // said when Y is typed where the page's yes is S (sì)
        bool withNotices = false;  // the help pages: the recent notices are shown beside it
        bool reminder = false;     // the keys of reception: after the state on a line, not before it
    };
    std::vector<Binding> bindings;
    bool transmitting = false;
    int rxUnit = 0, txUnit = 0;  // ticks; 0 until the program reports them
    int64_t tickNs = 0;          // length of a tick in the pacing in use; 0 while unknown
    // The audio input, when there is one (toneHz 0: no tone found yet).
    bool hasAudio = false;
    double toneHz = 0, snrDb = 0, levelDb = 0;
    std::string lastNotice;          // the newest notice
    std::vector<Notice> notices;     // the last few, oldest first
    std::vector<Prompt> prompts;     // nested pages; the last is the one on the screen
    char inputMode = 0;  // '1'..'7' once a tick loop runs; 0 before
    uint64_t version = 0;  // bumped on every change, so a front end redraws only when it moved
};

// notice() and stationNotice() are the program's, in machine.h. A notice that no longer holds
// (Caps Lock is off again) leaves the station line.
void withdrawNotice(const std::string& text);

// The current record, copied (front ends may read it from another thread).
StationStatus stationStatus();
// Changes one part of it under the record's lock.
void setBinding(const std::string& port, const std::string& device);
// A port whose named device could not be wired: why, and what to do.
void setBindingProblem(const std::string& port, const std::string& named, const std::string& state,
                       const std::string& advice);
void setTransmitting(bool transmitting);
void setUnits(int rxUnit, int txUnit, int64_t tickNs);
void setAudioInput(double toneHz, double snrDb, double levelDb);
// Back to the empty record (a fresh machine, each test).
void resetStationStatus();

// The page's prompt: pushPrompt returns its depth, which setPrompt and popPrompt name.
size_t pushPrompt(const StationStatus::Prompt& prompt);
void setPrompt(size_t depth, const StationStatus::Prompt& prompt);
void popPrompt(size_t depth);
// A key was read: a Y where the page's yes is S is answered on the station line.
void keyRead(const std::string& key);

// Start-up lines of the ports: printed at once, or (hold true, a run without --verbose) kept until
// DIDAH.CFG has said which of COM1/COM2 and LPT1/LPT2 the program uses, and printed for those alone.
void holdPortLines(bool hold);
void portStartupLine(const std::string& port, const std::string& text);
void choosePortsInUse(const std::string& serialPort, const std::string& parallelPort);

// The tick loop of an input mode has started (the terminal tells what it cannot do in mode 3).
void setInputMode(char inputMode);

// While a front end draws on the terminal that standard error goes to, a notice printed there
// would scramble its screen: between holdNotices(true) and holdNotices(false) notices are only
// kept, and the release prints the kept ones, in order, once the terminal is the shell's again.
void holdNotices(bool hold);
// The kept notices go unprinted and notices are printed again as they come (a demonstration
// that went well has nothing to say).
void discardHeldNotices();

// The length of a tick that burns `delayCount` empty passes, in the time base's costs.
int64_t tickLengthNs(int delayCount);

// The steady clock the notices are timed by, in nanoseconds.
int64_t noticeClockNs();

}  // namespace platform
