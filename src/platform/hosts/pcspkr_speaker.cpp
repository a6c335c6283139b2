/*
 * Sounds tones by writing sound events to a kernel input device, found by a path pattern and
 * tested for write access. openPcSpeaker joins the search to the construction and turns the
 * constructor's exception into nullptr with a reason. The descriptor doubles as the open state:
 * after close it is -1, and setTone, a second close and the destructor then do nothing.
 */
#include "platform/hosts/pcspkr_speaker.h"

#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace platform {

// `why` is filled before the search, so it means something only when the result is empty. With
// several unwritable matches, the last one's reason stays.
std::string findPcSpeakerDevice(std::string* why) {
    glob_t found{};
    std::string device;
    *why = "no /dev/input/by-path/*pcspkr* device (is the pcspkr module loaded?)";
    if (glob("/dev/input/by-path/*pcspkr*", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            if (access(found.gl_pathv[i], W_OK) == 0) {
                device = found.gl_pathv[i];
                break;
            }
            *why = std::string(found.gl_pathv[i]) + ": " + std::strerror(errno);
        }
    }
    globfree(&found);
    return device;
}

PcSpeakerHost::PcSpeakerHost(const std::string& device) {
    fd_ = ::open(device.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(device + ": " + std::strerror(errno));
}

PcSpeakerHost::~PcSpeakerHost() {
    if (fd_ >= 0) {
        tone(0);
        ::close(fd_);
    }
}

void PcSpeakerHost::tone(int hz) {
    input_event ev{};
    ev.type = EV_SND;
    ev.code = SND_TONE;
    ev.value = hz;
    // A lost tone change is not worth stopping the run for: the speaker is only the operator's ear.
    ssize_t written = ::write(fd_, &ev, sizeof ev);
    (void)written;
}

void PcSpeakerHost::setTone(double hz, int64_t) {
    // Rounds to whole hertz: 440.6 goes out as 441, while zero or a negative value goes out as 0,
    // silence.
    if (fd_ >= 0) tone(hz > 0 ? static_cast<int>(std::lround(hz)) : 0);
}

void PcSpeakerHost::close(int64_t) {
    if (fd_ >= 0) {
        tone(0);
        ::close(fd_);
        fd_ = -1;
    }
}

std::unique_ptr<SpeakerHost> openPcSpeaker(std::string* why) {
    std::string device = findPcSpeakerDevice(why);
    if (device.empty()) return nullptr;
    try {
        return std::make_unique<PcSpeakerHost>(device);
    } catch (const std::exception& e) {
        *why = e.what();
        return nullptr;
    }
}

}  // namespace platform
