// How the launcher, the front ends and the tests set the machine up and look into it. Program
// code never includes this header: it sees the PC only through machine.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hosts/datagram_host.h"
#include "platform/hosts/key_audio.h"
#include "platform/hosts/live_signal.h"
#include "platform/hosts/rig_host.h"
#include "platform/hosts/serial_host.h"
#include "platform/hosts/speaker_host.h"
#include "platform/hosts/text_out.h"
#include "platform/machine.h"

namespace platform {

enum class VideoAdapter : uint8_t { Ega, Cga };

// What a machine is set up with; kept for the run (machineConfig).
struct MachineSettings {
    VideoAdapter video = VideoAdapter::Ega;
    bool virtualTime = true;
    int startTimeSeconds = 12 * 3600;  // time of day at machine time 0 in a virtual-time run
    // Linux devices wired to the ports; "none" (or empty) leaves a port unconnected.
    std::string com1 = "none", com2 = "none", lpt1 = "none", lpt2 = "none";
    std::string speaker = "none";  // auto | sound | pcspkr | none
    std::string audioOut;          // WAV file of the speaker's sound, empty for none
    std::string portLogFile;       // empty: no port log
    std::vector<int16_t> signal;   // --signal values (units of 5 ms, marks positive)
    bool hasSignal = false;
    std::string fontDir = "/usr/share/consolefonts";
    // The ports' start-up lines wait until DIDAH.CFG has chosen the ports, and only theirs are
    // printed (a run without --verbose); otherwise every port's line comes at once.
    bool holdPortLines = false;
};

// The settings and the hosts bound for the run outside the platform (the sound card lives with
// the window, the audio input is opened before the machine). A host is owned once: initMachine
// takes it, so it never outlives its run.
struct MachineConfig : MachineSettings {
    std::unique_ptr<SpeakerHost> speakerHost;  // hears the speaker unless `speaker` is none
    std::unique_ptr<LiveSignal> audioInputHost;  // plays on the input line instead of the signal
    // The programs and equipment beside the station: the cwdaemon listener's socket (--cwdaemon),
    // the text out (--text-out), the rig over CAT (--rig) with what it is used for, the keyed tone
    // on a sound card (--key-audio).
    std::unique_ptr<DatagramHost> requestHost;
    std::unique_ptr<TextOut> textOut;
    std::unique_ptr<RigHost> rigHost;
    RigUse rigUse;
    std::unique_ptr<KeyAudio> keyAudio;
    // A line of the caller's own (a test's) in place of the device `com1` or `com2` names.
    std::unique_ptr<SerialHost> com1Host, com2Host;
};

// ---------------------------------------------------------------------------------------------
// Whatever feeds keys and timed actions to the machine: the script, a window, a terminal.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Machine time (ns) of the next thing to deliver; INT64_MAX when nothing is scheduled.
    virtual int64_t nextDueNs() = 0;
    // Carries out everything due at or before nowNs (keys through pressKey, snapshots, ...).
    virtual void deliverDue(int64_t nowNs) = 0;
    // True once nothing more will ever come (the script's end reached): the run ends.
    virtual bool finished() = 0;
    // Real time only: block for at most maxWaitNs of wall time or until input arrives.
    virtual void waitForInput(int64_t maxWaitNs) = 0;
    // Why nothing can come any more although the run was not over (the terminal gone, standard
    // input closed); empty while the front end is there. The run is then abandoned.
    virtual std::string lostReason() { return {}; }
};

// The machine time at which the wall clock (CLOCK_MONOTONIC) reads `wallNs` in a real-time run,
// for a front end whose frames and timers follow the wall clock; INT64_MAX in virtual time.
int64_t machineTimeAtWallNs(int64_t wallNs);

// The operator asks to leave from outside the program's screen (closes the window, Ctrl+C in the
// terminal). Called by a front end on the program's thread, from deliverDue. At that poll the
// request opens the exit dialogue as Esc does when the dialogue can open (the Esc event enabled,
// no line input running, the dialogue not open yet); otherwise the run is abandoned.
void requestClose();

// A script's "await datagram": waits up to `timeoutNs` of wall time for one datagram and queues it
// at this moment of machine time. False when none came (or there is no listener).
bool awaitRequest(int64_t timeoutNs);
// Every way out of the program ends the last line of the text out (safeOutputs calls it).
void finishTextOut();

// A fresh machine: devices, screen (80x25 text, cleared), keyboard, events, time 0.
// Throws std::runtime_error with a message for the user when a font or a device cannot be used.
// Takes the hosts out of `config` (they are empty afterwards); its settings stay as they were.
void initMachine(MachineConfig& config);
void initMachine(MachineConfig&& config);
const MachineSettings& machineConfig();
void attachFrontEnd(FrontEnd* frontEnd);  // nullptr: none (tests drive keys themselves)
// Puts every output in its safe state: key up, PTT off, break off, speaker off; closes the
// port log and the audio file. Called on every way out of the program.
void safeOutputs();

// ---------------------------------------------------------------------------------------------
// Keys as the keyboard produces them.
inline constexpr uint8_t modShift = 0x02;  // left Shift (bit 1)
inline constexpr uint8_t modCtrl = 0x04;
inline constexpr uint8_t modAlt = 0x08;
inline constexpr uint8_t lockNum = 0x20;
inline constexpr uint8_t lockCaps = 0x40;

enum class KeyName : uint8_t {
    Char,  // `ch` is the code-page-437 character the key types (with Shift already applied)
    Esc, Enter, Backspace, Tab, Space,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
};

struct KeyPress {
    KeyName name = KeyName::Char;
    uint8_t ch = 0;
    uint8_t modifiers = 0;  // modShift | modCtrl | modAlt
};

// A key arrives: a function key or Esc raises its event when enabled; otherwise its DOS code
// goes into the type-ahead buffer. Its modifiers show in the shift byte until it is read or its
// event serviced.
void pressKey(const KeyPress& key);
// Modifiers held down on their own (the straight key of input mode 3: Alt).
void setHeldModifiers(uint8_t bits);
uint8_t heldModifiers();
void setLocks(uint8_t lockBits);  // lockNum | lockCaps
// The DOS code a key gives when it is not trapped: one character or "\0" + scan code.
std::string dosKeyCode(const KeyPress& key);

// ---------------------------------------------------------------------------------------------
// Looking at the screen (display/).
// Line 1 "mode EGA|CGA|TEXT cursor ROW COL", 25 lines of 80 characters (UTF-8), "--",
// 25 lines of 80 hexadecimal colour digits; every line ends with "\n".
std::string textSnapshot();
// PNG of the screen as it is now. Throws std::runtime_error when the file cannot be written.
void writeScreenshot(const std::string& path);
// The screen as RGB pixels (for the window): width, height and 3 bytes a pixel.
struct ScreenImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
ScreenImage screenImage();
// The character and colour of a text cell (row, col from 1).
uint8_t cellChar(int row, int col);
uint8_t cellColour(int row, int col);
// The row of text on the screen as code-page-437 bytes (80 of them).
std::string screenRow(int row);

// ---------------------------------------------------------------------------------------------
// Internal wiring between the parts of the platform (implemented in their own files).
namespace detail {
void resetTime(bool virtualTime, int startTimeSeconds);
void resetKeyboardAndEvents();
void resetVideo(VideoAdapter adapter, const std::string& fontDir);
// Ports, hosts, port log, speaker, signal; takes the bound hosts out of `config`.
void resetDevices(MachineConfig& config);
void resetFiles();
// Machine time has moved on (a poll): devices that depend on time (the signal, the speaker
// recording) catch up.
void devicesAdvance(int64_t nowNs);
// The received signal has nothing more to give and the run may end (an audio file played
// through in virtual time).
bool devicesInputEnded(int64_t nowNs);
// Key up, PTT off, break off, speaker off; port log and audio file flushed and closed.
void devicesSafeOutputs();
}  // namespace detail

}  // namespace platform
