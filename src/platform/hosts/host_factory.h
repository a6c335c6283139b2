// Connects the devices to what the command line names. A new kind of host (a Linux tty, ppdev,
// the sound card) is added here and nowhere else.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hosts/parallel_host.h"
#include "platform/hosts/serial_host.h"
#include "platform/hosts/speaker_host.h"

namespace platform {

// `portName` ("COM1") and `option` ("--com1") only word the messages. The value is the device,
// optionally followed by ",invert=LINES" (line_inversion.h). "none" or "" give an unconnected
// port, silently. Any other device is reported once on stderr and in the station line: the port
// and base it is wired to and its inverted lines, or why it cannot be (absent, no permission and
// the group to join, no port behind it), in which case the port stays unconnected.
std::unique_ptr<SerialHost> connectSerialHost(std::string_view portName, std::string_view option,
                                              const std::string& device);
std::unique_ptr<ParallelHost> connectParallelHost(std::string_view portName,
                                                  std::string_view option,
                                                  const std::string& device);
// Where the tone goes (`speaker`: auto | sound | pcspkr | none; `bound`, the host the launcher
// opened, is used unless it is none, and dropped then), plus the WAV recording when `audioOut`
// names a file. Throws std::runtime_error when the WAV file cannot be created.
std::vector<std::unique_ptr<SpeakerHost>> connectSpeakerHosts(const std::string& speaker,
                                                              const std::string& audioOut,
                                                              std::unique_ptr<SpeakerHost> bound);

}  // namespace platform
