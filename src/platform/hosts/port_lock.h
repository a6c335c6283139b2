// One program per port. A station that opens a serial or parallel device takes an exclusive
// lock on it (flock) before touching any line, and holds it for the run; a second program that
// finds the device locked, or held exclusively by another one, leaves it alone and says who
// has it.
#pragma once

#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace platform {

// The device is in use: what() says by whom ("/dev/ttyS0 is in use by didah (process 4242)").
struct PortInUse : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The process that holds `device`: the one whose lock is on it, or else one that has it open,
// other than this process, as "didah (process 4242)"; empty when none can be told (another
// user's processes are not visible to an ordinary user).
std::string portHolder(const std::string& device);

// The text of PortInUse for `device`.
std::string inUseText(const std::string& device);
// The process whose lock is on `device`, as portHolder words it; empty when it is not locked.
// Looked up without opening the device: opening a serial port, even one open already, raises
// its DTR and RTS.
std::string lockHolder(const std::string& device);

// The holder of an flock on the file with this device and inode number, as /proc/locks gives it
// (`locks` is its text); -1 when there is none.
pid_t flockHolder(const std::string& locks, dev_t fileSystem, ino_t inode);

}  // namespace platform
