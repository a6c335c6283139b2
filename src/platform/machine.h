// The program's only door to the outside: the services of the PC it was written for.
// Program code includes this header and nothing else of the platform or of the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Failures the program recovers from (its error trap), and the two ways a run ends.

struct FileNotFound : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A file that exists but cannot be created, written, read or renamed.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The EGA graphics screen asked for on a PC that has none (--video=cga).
struct VideoUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Return to DOS: caught by the launcher, which puts every output in its safe state and exits 0.
struct ProgramExit {};
// The script has no lines left: the run is over (caught by the launcher like ProgramExit).
struct RunEnd {};
// The run ends without the exit dialogue (a termination signal, the terminal or standard input
// gone, the window closed a second time): the launcher makes the outputs safe first, then saves
// what the logs hold that was never saved. `why` says what ended it, for the operator.
struct RunAbandoned {
    std::string why;
};

// ---------------------------------------------------------------------------------------------
// PC I/O ports and the BIOS data area: port numbers and values exactly as the PC has them.
// 8250 UART at 0x3F8 / 0x2F8 (LCR +3, MCR +4, MSR +6), parallel port at 0x378 / 0x3BC (data +0,
// status +1), PIT channel 2 (0x42 data, 0x43 control) and the speaker gate (0x61).

uint8_t inPort(uint16_t port);
void outPort(uint16_t port, uint8_t value);
// The BIOS keyboard shift-state byte at 0040:0017 (bit 0/1 Shift, 2 Ctrl, 3 Alt, 5 Num Lock,
// 6 Caps Lock).
uint8_t biosShiftState();

// ---------------------------------------------------------------------------------------------
// Time base. The program counts ticks; these calls give them their cost in machine time and are
// the step boundaries at which events are polled and serviced.

inline constexpr int64_t tickCostUs = 500;      // one unpaced receive tick / transmitter pass
inline constexpr int64_t emptyPassCostNs = 15000;  // one pass of a pacing count

// The work of one tick (receive tick, transmitter pass, replay tick): 500 us. Polls and services
// events afterwards.
void tickCost();
// One empty pass of a pacing count: 15 us. Polls and services events.
void emptyPass();
// `count` empty passes (none when count <= 0).
void emptyPasses(int32_t count);
// The end of a tick whose work already included `emptyPassesSpent` empty passes (the keyer's
// short delay): the pass as a whole still costs 500 us. Polls and services events like tickCost.
void tickCostRest(int32_t emptyPassesSpent);
// Machine time since the start of the run, in nanoseconds.
int64_t machineTimeNs();
// Wait without ticks until `deadlineNs` of machine time (a wait timed by the clock, such as the
// F8 digit wait). Returns early, with false, as soon as a key or an event has arrived; true when
// the deadline was reached. Services events when `serviceEvents` is true.
bool idleUntil(int64_t deadlineNs, bool serviceEvents = true);

// ---------------------------------------------------------------------------------------------
// Events: key 15 (Esc with an empty shift byte), F1..F10 (any shift state), the one-second timer.
// Occurrences are queued when they happen and run at the next step boundary; while a handler
// runs, its own event is held, others are serviced at step boundaries inside it.

// Request: a datagram from another program has come (the cwdaemon listener, takeRequest).
enum class Event : uint8_t { Esc, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, Timer, Request, Count };

void bindEvent(Event event, std::function<void()> handler);
void enableEvent(Event event, bool enabled);
bool eventEnabled(Event event);
// A step boundary: runs the handlers of pending events.
void serviceEvents();

// ---------------------------------------------------------------------------------------------
// Requests of other programs (the cwdaemon listener): each datagram as it came, with the sender
// its answer goes to. The Request event is raised while one waits; nothing comes when the
// machine has no listener.

struct Request {
    std::string bytes;
    int sender = 0;
};
std::optional<Request> takeRequest();
void answerRequest(int sender, std::string_view reply);
bool requestsListening();

// ---------------------------------------------------------------------------------------------
// Keyboard.

// Non-blocking read: "" when no key waits, one character (code-page-437 byte), or "\0" and the
// scan code for an extended key.
std::string inkey();
// Reads keys until one arrives; machine time follows the clock (or the script) meanwhile.
// Every poll is a step boundary.
std::string waitKey();

// ---------------------------------------------------------------------------------------------
// Line input: shows `prompt` and "? ", reads a line ended by Enter. The integer form refuses an
// entry that is not one integer in -32768..32767 (an empty one included) with "Redo from start"
// ("Overflow" first when it is too large) and asks again with `prompt` and "? ": a text printed
// before the call is not shown again. `stayOnLine` leaves the cursor on the input line after
// Enter. No events are serviced inside a line input.

int16_t inputInteger(std::string_view prompt, bool stayOnLine = false);
std::string inputText(std::string_view prompt, bool stayOnLine = false);

// ---------------------------------------------------------------------------------------------
// Screen. Rows and columns count from 1; texts are code-page-437 bytes.

enum class ScreenMode : uint8_t { Text, Ega, Cga };

// Switches the screen (which clears it). Throws VideoUnavailable for Ega on a PC without EGA.
void setScreenMode(ScreenMode mode);
ScreenMode screenMode();
void clearScreen();
void locate(int row, int col);
int cursorRow();
int cursorCol();
// Text at the cursor, without a line end. Control codes 7 (bell), 9 (tab), 10 and 13 (line end)
// act; every other code shows its glyph. Wraps at column 80, scrolls past row 25.
void print(std::string_view text);
// Text followed by a line end.
void printLine(std::string_view text = {});
// An integer by the screen rule: a blank or a minus sign, the digits, a blank.
void printInt(int value);
std::string intText(int value);
// Moves to the next 14-column print zone (the effect of a print separator).
void printZone();
// Formatted print: a run of n "#" prints an integer right-aligned in n columns ("%" and the whole
// number when it does not fit), "&" prints a whole text, other characters stand for themselves.
// Output stops at the first field left without an argument.
using UsingArg = std::variant<int, std::string>;
void printUsing(std::string_view format, const std::vector<UsingArg>& args);
std::string usingText(std::string_view format, const std::vector<UsingArg>& args);

void setColour(int colour);
int textColour();
// Graphics (x 0..639, y downwards from 0); points off the screen are ignored.
void pset(int x, int y);    // foreground (the current colour)
void preset(int x, int y);  // background (colour 0)
void drawLine(int x1, int y1, int x2, int y2, bool foreground = true);
int point(int x, int y);
void beep();

// ---------------------------------------------------------------------------------------------
// Files, in the current directory, found whatever the case of their names. Only regular files
// (or symbolic links to one) are read or written; any other kind under the name is a FileError.

class InputFile {
public:
    virtual ~InputFile() = default;
    // True when nothing is left to read (a byte 26 ends a text file, as on DOS).
    virtual bool eof() = 0;
    // One line ended by CR LF, CR or LF (the end is not returned); nullopt at the end of file.
    virtual std::optional<std::string> readLine() = 0;
    // The same, keeping only the first `keep` characters of a longer line; the rest of it is
    // read and dropped, so a line of any length costs no more memory than `keep`.
    virtual std::optional<std::string> readLine(size_t keep) = 0;
    // One byte, or -1 at the end of file.
    virtual int readByte() = 0;
    // Everything left, as it is.
    virtual std::string readAll() = 0;
};

class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(std::string_view bytes) = 0;
    // Makes the file durable and puts it in place (a replaced file is renamed over the old one
    // only here). Throws FileError; after a failure the old file is untouched.
    virtual void commit() = 0;
};

// Throws FileNotFound when no file of that name exists. The file is read as a stream: it is
// never held whole in memory.
std::unique_ptr<InputFile> openInput(std::string_view name);
// Created, or replaced when it exists (written to a temporary name, renamed on commit). A file
// the user may not write is refused here, before anything is written.
std::unique_ptr<OutputFile> openOutput(std::string_view name);
// Appended to (created when absent), under an exclusive lock until the object goes; commit
// flushes and syncs, and a failed commit cuts the file back to its length at the open.
std::unique_ptr<OutputFile> openAppend(std::string_view name);
bool fileExists(std::string_view name);
// The first number n >= first for which no entry of the folder is named PREFIX n EXTENSION
// (n in digits without leading zeros) for any of `extensions`, whatever the case of the letters.
// The folder is read once, however many files it holds. *takenFirst, when given, is the name of
// the entry that holds `first` (empty when none does).
int firstFreeNumber(std::string_view prefix, const std::vector<std::string_view>& extensions, int first,
                    std::string* takenFirst = nullptr);
// Takes a name for a file that must replace nothing: creates it empty, only when no entry of the
// folder has that exact name yet, so two programs never take the same one. False when one has.
// The file is then written with openOutput; a claim whose file could not be written is given
// back with releaseClaim, which removes it. Throws FileError when nothing can be created.
bool claimName(std::string_view name);
void releaseClaim(std::string_view name);
// Removes a file a save has just made, when the save it belongs to failed after all.
void removeFile(std::string_view name);
// The save at an ending that cannot be made in the station's folder goes to the user's state
// folder ($XDG_STATE_HOME/didah, by default ~/.local/state/didah), made when missing: from
// enterStateFolder until leaveStateFolder the files are there. Returns its path, or "" with the
// reason in *why when there is none to be had.
std::string enterStateFolder(std::string* why);
void leaveStateFolder();
// The program's own "DIR pattern" (for example "*.CW*"), printed at the cursor in the DOS layout.
void listDirectory(std::string_view pattern);

// The run has been asked to end (a termination signal): a save under way finishes, and the run
// ends at the next poll.
bool runEnding();

// ---------------------------------------------------------------------------------------------
// Time of day "hh:mm:ss" (virtual time: --start-time plus machine time).
std::string timeOfDay();

// ---------------------------------------------------------------------------------------------
// The station line outside the PC's screen (window title, the terminal's line under the screen).

// Something the operator should know (a file that could not be saved, DIDAH.CFG read or its
// defaults taken): queued on the station line, and on standard error as "didah: TEXT".
void notice(const std::string& text);
// On the station line only: the answer to a key, which standard error need not keep. `atOnce`
// shows it without waiting for the notices before it.
void stationNotice(const std::string& text, bool atOnce = false);

// What the page on the screen asks and which keys answer it, in English, on the station line for
// as long as the object lives; the page around it (if any) is said again when it goes. `yHint` is
// said when Y is typed where the page's yes is S (sì).
class StationPrompt {
public:
    explicit StationPrompt(std::string_view english, std::string_view yHint = {});
    ~StationPrompt();
    StationPrompt(const StationPrompt&) = delete;
    StationPrompt& operator=(const StationPrompt&) = delete;
    // The same page asks something else now.
    void change(std::string_view english, std::string_view yHint = {});
    // The help pages: the recent notices are shown beside the prompt.
    void withNotices();
    // Only a reminder of the keys (reception): a line tells the state and the ports before it.
    void asReminder();

private:
    void update();
    size_t depth_;
    std::string text_, yHint_;
    bool withNotices_ = false, reminder_ = false;
};

// DIDAH.CFG has chosen the ports (the bases of the serial and the parallel port): the station
// line and the start-up lines name those two alone.
void portsInUse(uint16_t comBase, uint16_t lptBase);
// The same, unless it is the last thing said: a failure met again at every try is said once.
void noticeUnlessRepeated(const std::string& text);
// The units in use (ticks; a transmit unit of 0 or below is the weighted rhythm) and the pacing
// count that gives a tick its length, for the speeds in WPM.
void reportUnits(int rxUnit, int txUnit, int delayCount);
// Receiving or transmitting.
void reportTransmitting(bool transmitting);

// ---------------------------------------------------------------------------------------------
// What was received (sent false) or sent, character by character, for other programs to read
// (--text-out); nothing when no one reads it.
void textOut(std::string_view cp437, bool sent);
// The text waiting to be sent has been dropped, or the keying cut short (a rig that keys the text
// itself stops).
void sentTextDropped();
// The transmitter's key, down or up: a keyed tone on a sound card (--key-audio) follows it.
void keyedTone(bool down);

// ---------------------------------------------------------------------------------------------
// The tick loop of an input mode ("1".."7") starts: a recorded signal (--signal) is played on that
// mode's input line from now on.
void startSignal(char inputMode);


// ---------------------------------------------------------------------------------------------
// The skimmer (--skimmer): every keyed signal the audio input hears, each a keyed line of its
// own, sampled once a frame; and the spots the program makes of them.

inline constexpr double skimmerFrameSeconds = 0.004;

struct SkimmedChannel {
    int id = 0;                 // the same for as long as the signal is followed
    double hz = 0;              // its pitch in the audio now
    double snr500Db = 0;        // its signal-to-noise ratio in 500 Hz, in dB
    double fadingDb = 0;        // how far its latest marks' levels spread, in dB
    bool snrSettled = false;    // its noise is measured from enough of its gaps clear of its
                                // neighbours' keying: the SNR is worth a spot
    int64_t firstFrame = 0;     // the frame of keys[0]: a signal just found brings the frames
                                // heard before it was found
    std::vector<uint8_t> keys;  // key down (1) or up (0), one a frame
    bool closed = false;        // no longer followed: these are its last keys
};

struct SkimmerBlock {
    int64_t firstFrame = 0;  // the frames this block brings: firstFrame and on
    int64_t frameCount = 0;
    // The time of day (UTC) of firstFrame, in seconds since midnight: from a file, the
    // recording's start plus its position; from a device, the clock.
    double utcSeconds = 0;
    std::vector<SkimmedChannel> channels;
};

// The next frames heard; false once there are none (the file's end, a device that failed, a
// termination signal): every channel still followed has then been closed.
bool skimmerRead(SkimmerBlock& block);
// A spot: a line on standard output and to every client of the spots port.
void publishSpot(const std::string& line);
// What the skimmer's view shows: the signals heard, one a line, and the latest spots.
void showSkimmer(const std::vector<std::string>& signals, const std::vector<std::string>& spots);
// The bound rig's frequency (--rig) as last read over CAT, in Hz: when the rig was bound and
// each second after; nullopt without a rig, or one that has not told it.
std::optional<double> rigFrequencyHz();

}  // namespace platform
