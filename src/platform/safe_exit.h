// The last word on the station's outputs: whatever ends the process (Esc, the end of a script, a
// signal, a crash, SIGKILL), the key is released, PTT dropped and break cleared first, and the
// serial ports get back the line settings they had.
//
// The hosts list here every device they hold open. A signal handler cannot go through the
// devices or the port log, so it releases the listed lines itself with one ioctl a line on the
// descriptors already open, and the orderly ending follows: for SIGINT, SIGTERM and SIGHUP the
// run ends at its next poll without asking, saving what the logs hold (status 0); for every other
// signal that ends a process (SIGSEGV, SIGABRT, SIGQUIT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP,
// SIGXCPU, SIGXFSZ, SIGUSR1 ... the real-time ones) and std::terminate it dies at once, of that
// signal, the line settings put back. SIGPIPE is ignored: a write to a closed pipe fails as any
// other write does.
//
// Against what no handler sees (SIGKILL, the OOM killer), a watchdog: a small child process that
// holds the listed devices open and, the moment the program is gone without having let go of
// them, releases the lines and puts the settings back itself.
#pragma once

#include <termios.h>

#include <cstdint>

namespace platform::safe_exit {

// An ioctl as the handlers call it: a plain function that does nothing but the system call.
using Ioctl = int (*)(int fd, unsigned long request, void* arg);
// Line settings put back (tcsetattr, TCSANOW), as plainly.
using SetAttributes = int (*)(int fd, const termios* settings);

// The system's own calls, for the hosts of real devices: lines listed with these are the ones
// the watchdog can look after.
int systemIoctl(int fd, unsigned long request, void* arg);
int systemSetAttributes(int fd, const termios* settings);

// Lists an open device. Returns its slot, or -1 when every slot is taken (the device then works,
// and is still released by its host on an orderly ending).
int addSerialLine(int fd, Ioctl ioctl);
int addParallelLine(int fd, Ioctl ioctl);
// The program has driven the modem-control lines: the key-up state then raises DTR. A port whose
// modem control was never written only has RTS dropped.
void noteModemControlDriven(int slot);
// The value last on the parallel data pins; the release puts pin 2 high and pin 3 low in it.
void noteParallelData(int slot, uint8_t value);
// Lines wired the other way round: the release puts them at their inverted key-up and PTT-off
// levels. Serial: the bits below; parallel: the data bits (bit 0 pin 2, bit 1 pin 3).
inline constexpr uint8_t invertDtr = 0x01, invertRts = 0x02, invertTxd = 0x04;
void setInverted(int slot, uint8_t lines);
// The settings a serial port had before the program set it up, which every ending puts back.
void setOriginalSettings(int slot, const termios& settings, SetAttributes set);
// Takes the device off the list; call it before the descriptor is closed. A watchdog lets go of
// its own copy first, so that this close is the device's last.
void removeLine(int slot);

// Key up (DTR on where driven, TXD out of break), PTT off (RTS off; pin 3 low, pin 2 high) on
// every listed line. Async-signal-safe.
void releaseLine(int slot);
void releaseLines();
// A serial port's settings back as they were, and the port open to others again (TIOCNXCL).
// Async-signal-safe; call it after the release.
void restoreLine(int slot);
void restoreLines();
// True once a signal or a crash has released the lines: from then on the hosts leave them alone,
// so that nothing the program still writes on its way out can key the transmitter again.
bool linesFrozen();

// Installs the handlers of the termination and fatal signals and of std::terminate, ignores
// SIGPIPE, and releases the lines at exit() too. Call once, early in the launcher, before any
// library (SDL) looks at the handlers.
void install();
// Starts the watchdog over the lines listed now that use the system's own calls (lines listed
// later are not watched). Call once, when the devices are open. False when there is nothing to
// watch or no child process could be started (the program then runs without one, as before).
bool startWatchdog();
// The watchdog's process, -1 when none runs.
int watchdogPid();
// The termination signal that asked the run to end, 0 when none has.
int pendingTermination();
// The run has reached its ending after a signal and is about to save the logs: the deadline
// starts again, so a stuck run still dies but a save is not cut short. Nothing without a signal.
void allowTimeToSave();
// The save of the ending is over and said: a process ended at once after this has nothing more
// to say about the logs.
void endingSaved();
// The end of the process, once everything is safe and written: the ending a signal asked for is
// over, so its deadline is called off. Returns `status`.
int finish(int status);

// How long an ending asked for by a signal may take before the process dies of the signal
// anyway, unless a save is still making progress (files_in_flight.h); a second signal ends it
// at once, unless it comes within repeatWindowNs of the first.
inline constexpr unsigned orderlyEndSeconds = 5;
inline constexpr int64_t repeatWindowNs = 200'000'000;

}  // namespace platform::safe_exit
