/*
 * Turns the port and speaker options into host objects and tells the user what each port got. Both
 * port functions follow one path: parse the option, mark the port as not connected, open the
 * device, then report the result as a start-up line and as the station line's record. A device
 * that cannot be opened shows up as an exception, is put into the user's words and is answered
 * with a null host, so the caller gets an object in these cases too. The speaker function differs
 * in returning a list, which may be empty.
 */
#include "platform/hosts/host_factory.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/hosts/line_inversion.h"
#include "platform/hosts/null_parallel_host.h"
#include "platform/hosts/null_serial_host.h"
#include "platform/hosts/pcspkr_speaker.h"
#include "platform/hosts/port_lock.h"
#include "platform/hosts/ppdev_parallel_host.h"
#include "platform/hosts/tty_serial_host.h"
#include "platform/hosts/wav_file_speaker.h"
#include "platform/station_status.h"

namespace platform {

namespace {

// The match is exact, so "None" would be taken for a device name.
bool unconnected(const std::string& device) { return device.empty() || device == "none"; }

void reportUnusable(std::string_view option, const std::string& value, std::string_view why,
                    std::string_view outcome) {
    notice(std::string(option) + "=" + value + ": " + std::string(why) + "; " + std::string(outcome));
}

// "COM1 (0x3F8)": the port as the program addresses it.
std::string portAndBase(std::string_view portName) {
    const char* base = portName == "COM1"   ? "0x3F8"
                       : portName == "COM2" ? "0x2F8"
                       : portName == "LPT1" ? "0x378"
                       : portName == "LPT2" ? "0x3BC"
                                            : nullptr;
    std::string text(portName);
    if (base) text += std::string(" (") + base + ")";
    return text;
}

// The port's start-up line: printed at once, or when DIDAH.CFG has said the program uses it.
void reportBinding(std::string_view portName, const std::string& what) {
    portStartupLine(std::string(portName), portAndBase(portName) + " " + what);
}

// The station line's record of the port: the device and its inverted lines.
void recordBinding(std::string_view portName, const std::string& device, const std::string& inverted) {
    setBinding(std::string(portName), inverted.empty() ? device : device + " (" + inverted + ")");
}

// A port another station holds: its lines are left alone.
constexpr const char* inUseAdvice = "another station has it: end that one, or name another device";

// Why a device could not be wired: the whole sentence for standard error, and for the station
// line the state in a word or two and what to do.
struct Unusable {
    std::string text, state, advice;
};

bool inGroup(gid_t gid) {
    // The effective group is tested by itself because getgroups need not list it.
    if (getegid() == gid) return true;
    // A size of 0 asks only for the count, which sizes the vector for the second call. If that
    // call fails, n is -1 and the loop does not run.
    int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
    n = getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < n; ++i) {
        if (groups[static_cast<size_t>(i)] == gid) return true;
    }
    return false;
}

// What to do about a device the user may not open: join the group that may, if there is one.
std::string permissionAdvice(const std::string& device, const char* usualGroup) {
    struct stat st {};
    // Group access helps only when it grants both read and write: mode 0660 leads to the advice
    // about the group, mode 0600 to the udev rule below.
    if (stat(device.c_str(), &st) == 0 && (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP)) {
        const group* g = getgrgid(st.st_gid);
        std::string name = g ? g->gr_name : std::to_string(st.st_gid);
        // Membership is that of the running process, so a group joined since login does not count
        // yet; hence the words about logging in again.
        if (inGroup(st.st_gid)) return "permission denied although you are in the group " + name;
        return "permission denied; join the group " + name + " (sudo usermod -aG " + name +
               " $USER, then log in again)";
    }
    return std::string("permission denied: only its owner may open it; a udev rule must give it to the group ") +
           usualGroup + " (then join that group)";
}

// Why a device could not be wired, in the user's terms.
Unusable whyUnusable(const std::system_error& e, const std::string& device, bool serial) {
    const int error = e.code().value();
    const char* group = serial ? "dialout" : "lp";
    switch (error) {
        case ENOENT:
            return {device + " does not exist" +
                        (serial ? std::string() : std::string(" (is the ppdev module loaded? modprobe ppdev)")),
                    "absent", serial ? "name the device there is (ls /dev/ttyUSB* /dev/ttyACM*)" : "modprobe ppdev"};
        case EACCES:
        case EPERM:
            return {device + ": " + permissionAdvice(device, group), "permission denied",
                    std::string("join the group ") + group + ", then log in again"};
        case EBUSY:
            return {inUseText(device), "busy", "fuser -v " + device + " names the program"};
        // These three share one answer. system_error puts ": " and the code's message after the
        // text it was given, so the test below holds only when that text was the bare device name.
        case EIO:
        case ENXIO:
        case ENODEV:
            // Said of the device alone (not of a later step): the open found nothing behind it.
            if (e.what() == device + ": " + e.code().message()) {
                if (serial)
                    return {device + " has no serial port behind it (no UART answers there)", "has no port behind it",
                            "dmesg | grep ttyS shows the real ones"};
                return {device + " has no parallel port behind it (is parport_pc loaded?)", "has no port behind it",
                        "modprobe parport_pc"};
            }
            // The same codes with any other text get the general answer at the end.
            break;
        default: break;
    }
    return {e.what(), "cannot be used", ""};
}

// The switch has no default, so a compiler can warn when a counting mode is added without words;
// the return after it serves only values outside the enumeration.
const char* countingWords(TtySerialHost::DsrCounting counting) {
    switch (counting) {
        case TtySerialHost::DsrCounting::Kernel: return "DSR changes counted by the driver";
        case TtySerialHost::DsrCounting::WaitThread: return "DSR changes counted by a waiting thread";
        case TtySerialHost::DsrCounting::Level: return "DSR changes seen from its level at each read";
    }
    return "";
}

}  // namespace

// Returns a NullSerialHost, not a null pointer, for a refused value, an unconnected port or a
// device that failed to open. Exceptions of other kinds than the two caught here go on to the
// caller.
std::unique_ptr<SerialHost> connectSerialHost(std::string_view portName, std::string_view option,
                                              const std::string& value) {
    std::string error;
    const auto parsed = parseSerialPortOption(value, &error);
    if (!parsed) {
        // The command line refuses such a value before the machine is set up; a caller that did
        // not is told.
        reportUnusable(option, value, error, "the port stays unconnected");
        return std::make_unique<NullSerialHost>();
    }
    const std::string& device = parsed->device;
    // Set before the device is tried: success or failure below replaces it, and for "none" it
    // stays.
    setBinding(std::string(portName), notConnected);
    if (unconnected(device)) return std::make_unique<NullSerialHost>();
    const std::string inverted = describeInversion(parsed->invert);
    try {
        // Constructing the host is what can throw for an unusable device, so the reports after it
        // are made only when the device was had.
        auto host = std::make_unique<TtySerialHost>(std::string(portName), device, systemTtyIo(), parsed->invert);
        reportBinding(portName, "is wired to " + device + " (" + countingWords(host->counting()) +
                                    (inverted.empty() ? "" : "; " + inverted) + ")");
        recordBinding(portName, device, inverted);
        return host;
    } catch (const PortInUse& e) {
        reportBinding(portName, std::string("is not connected: ") + e.what());
        // The exception's own text goes to the start-up line, these fixed short words to the
        // station line.
        setBindingProblem(std::string(portName), device, "in use", inUseAdvice);
    } catch (const std::system_error& e) {
        const Unusable why = whyUnusable(e, device, true);
        reportBinding(portName, "is not connected: " + why.text);
        setBindingProblem(std::string(portName), device, why.state, why.advice);
    }
    return std::make_unique<NullSerialHost>();
}

// The same path as for the serial port, with lp in place of dialout as the usual group, and with a
// note when the port is shared.
std::unique_ptr<ParallelHost> connectParallelHost(std::string_view portName, std::string_view option,
                                                  const std::string& value) {
    std::string error;
    const auto parsed = parseParallelPortOption(value, &error);
    if (!parsed) {
        reportUnusable(option, value, error, "the port stays unconnected");
        return std::make_unique<NullParallelHost>();
    }
    const std::string& device = parsed->device;
    setBinding(std::string(portName), notConnected);
    if (unconnected(device)) return std::make_unique<NullParallelHost>();
    const std::string inverted = describeInversion(parsed->invert);
    try {
        auto host = std::make_unique<PpdevParallelHost>(std::string(portName), device, systemPpdevIo(),
                                                        parsed->invert);
        // A shared port with pin 2 inverted gets both notes, joined by "; ". With neither, the
        // text stays empty and the parentheses are left out.
        std::string notes;
        if (!host->exclusive()) notes = "shared with another driver: unload lp to keep printing off the keying pins";
        if (!inverted.empty()) notes += (notes.empty() ? "" : "; ") + inverted;
        reportBinding(portName, "is wired to " + device + (notes.empty() ? "" : " (" + notes + ")"));
        // The station line records the inversion alone; the sharing note appears only in the
        // start-up line.
        recordBinding(portName, device, inverted);
        return host;
    } catch (const PortInUse& e) {
        reportBinding(portName, std::string("is not connected: ") + e.what());
        setBindingProblem(std::string(portName), device, "in use", inUseAdvice);
    } catch (const std::system_error& e) {
        const Unusable why = whyUnusable(e, device, false);
        reportBinding(portName, "is not connected: " + why.text);
        setBindingProblem(std::string(portName), device, why.state, why.advice);
    }
    return std::make_unique<NullParallelHost>();
}

// The first matching case wins, so a bound host is used even when the speaker named is pcspkr.
// With "none" and a file in audioOut the list holds just the recorder; with "none" and no file it
// is empty.
std::vector<std::unique_ptr<SpeakerHost>> connectSpeakerHosts(const std::string& speaker,
                                                              const std::string& audioOut,
                                                              std::unique_ptr<SpeakerHost> bound) {
    std::vector<std::unique_ptr<SpeakerHost>> hosts;
    if (unconnected(speaker)) {
        // Destroys the host before the WAV file is opened, not at the end of the call.
        bound.reset();
    } else if (bound) {
        hosts.push_back(std::move(bound));
    } else if (speaker == "pcspkr") {
        std::string why;
        if (auto host = openPcSpeaker(&why))
            hosts.push_back(std::move(host));
        else
            reportUnusable("--speaker", speaker, why, "the speaker stays silent");
    } else if (speaker != "auto") {
        // "auto" takes whatever can sound, and nothing silently.
        reportUnusable("--speaker", speaker, "no such speaker was opened for this run",
                       "the speaker stays silent");
    }
    // Independent of the choice above, so the tone can go to a speaker and a file together.
    if (!audioOut.empty()) hosts.push_back(std::make_unique<WavFileSpeaker>(audioOut));
    return hosts;
}

}  // namespace platform
