// What the station line shows outside the PC's 80x25 screen (the window's title, the line under
// the terminal's screen): the bindings of the ports, RX/TX, the units in use, the audio input and
// the last notice. The platform keeps it; the front ends draw it; it is never part of the screen,
// the snapshot or the screenshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What a port the station line lists is wired to when it is wired to nothing.
inline constexpr const char* notConnected = "not connected";

struct StationStatus {
    struct Binding {
        std::string port;    // "COM1", "LPT2", "audio in", ...
        std::string device;  // "/dev/ttyS0", "not connected", ...
    };
    std::vector<Binding> bindings;
    bool transmitting = false;
    int rxUnit = 0, txUnit = 0;  // ticks; 0 until the program reports them
    int64_t tickNs = 0;          // length of a tick in the pacing in use; 0 while unknown
    // The audio input, when there is one (toneHz 0: no tone found yet).
    bool hasAudio = false;
    double toneHz = 0, snrDb = 0, levelDb = 0;
    std::string lastNotice;
    char inputMode = 0;  // '1'..'7' once a tick loop runs; 0 before
    uint64_t version = 0;  // bumped on every change, so a front end redraws only when it moved
};

// Something the operator should know (a device that could not be opened, DIDAH.CFG read or the
// defaults taken, a file that could not be saved): printed on standard error as
// "didah: TEXT" and kept as the station line's last notice.
void notice(const std::string& text);
// The same on the station line only (what the PC's screen has said already).
void stationNotice(const std::string& text);

// The current record, copied (front ends may read it from another thread).
StationStatus stationStatus();
// Changes one part of it under the record's lock.
void setBinding(const std::string& port, const std::string& device);
void setTransmitting(bool transmitting);
void setUnits(int rxUnit, int txUnit, int64_t tickNs);
void setAudioInput(double toneHz, double snrDb, double levelDb);
// Back to the empty record (a fresh machine, each test).
void resetStationStatus();

// The tick loop of an input mode has started (the terminal tells what it cannot do in mode 3).
void setInputMode(char inputMode);

// While a front end draws on the terminal that standard error goes to, a notice printed there
// would scramble its screen: between holdNotices(true) and holdNotices(false) notices are only
// kept, and the release prints the kept ones, in order, once the terminal is the shell's again.
void holdNotices(bool hold);

// The length of a tick that burns `delayCount` empty passes, in the time base's costs.
int64_t tickLengthNs(int delayCount);

}  // namespace platform
