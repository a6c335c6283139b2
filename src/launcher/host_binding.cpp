#include "launcher/host_binding.h"

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hosts/audio_input.h"
#include "platform/hosts/pcspkr_speaker.h"
#include "platform/station_status.h"
#ifdef DIDAH_HAVE_WINDOW
#include "frontends/window/sdl_speaker.h"
#endif

namespace launcher {

namespace {

std::unique_ptr<platform::SpeakerHost> openSoundCard(const std::string& deviceName, std::string* why) {
#ifdef DIDAH_HAVE_WINDOW
    return window::openSoundCard(deviceName, why);
#else
    (void)deviceName;
    *why = "this build has no sound-card support";
    return nullptr;
#endif
}

}  // namespace

// As --audio-in=list gives its own: the sound server's name, a tab, the description (which the
// audio library calls the device by); the audio library's names alone without a sound server.
int listSpeakerDevices() {
#ifdef DIDAH_HAVE_WINDOW
    std::vector<std::pair<std::string, std::string>> sinks;
    std::string why;
    if (platform::listPlaybackDevices(&sinks, &why) && !sinks.empty()) {
        for (const auto& [name, description] : sinks) std::cout << name << "\t" << description << "\n";
        return 0;
    }
    why.clear();
    const std::vector<std::string> names = window::soundDeviceNames(&why);
    for (const std::string& name : names) std::cout << name << "\n";
    if (names.empty()) {
        std::cerr << "didah: no sound device can play" << (why.empty() ? "" : " (" + why + ")") << "\n";
        return 1;
    }
    return 0;
#else
    std::cerr << "didah: this build has no sound-card support\n";
    return 1;
#endif
}

// Each capture device: the name to give, a tab, the description.
int listAudioInputs() {
    std::vector<std::pair<std::string, std::string>> devices;
    std::string why;
    if (!platform::listAudioDevices(&devices, &why)) {
        std::cerr << "didah: --audio-in=list: no PulseAudio server (" << why << ")\n";
        return 1;
    }
    std::cout << "default\tthe server's default capture source\n";
    for (const auto& [name, description] : devices) std::cout << name << "\t" << description << "\n";
    return 0;
}

void bindSpeaker(RunSettings& settings) {
    platform::MachineConfig& machine = settings.machine;
    const std::string& speaker = machine.speaker;
    const std::string& given = settings.speakerDevice;
    if (speaker == "none") return;
    // A sound server's name, as --speaker-device=list and --audio-in=list give it, is opened by
    // its description, which is what the audio library calls the device.
    std::string deviceName = given;
    std::vector<std::pair<std::string, std::string>> sinks;
    std::string unused;
    if (!given.empty() && platform::listPlaybackDevices(&sinks, &unused))
        for (const auto& [name, description] : sinks)
            if (name == given && !description.empty()) deviceName = description;
    std::unique_ptr<platform::SpeakerHost> host;
    std::string why;
    if (speaker == "pcspkr") {
        host = platform::openPcSpeaker(&why);
        if (!host) platform::notice("--speaker=pcspkr: " + why + "; the program runs silent");
    } else if (!deviceName.empty()) {
        host = openSoundCard(deviceName, &why);
        platform::setBinding("Speaker", host ? given : platform::notConnected);
        if (!host) platform::notice("--speaker-device=" + given + ": " + why + "; the program runs silent");
    } else if (speaker == "sound") {
        host = openSoundCard({}, &why);
        if (!host) platform::notice("--speaker=sound: no sound device (" + why + "); the program runs silent");
    } else {
        host = openSoundCard({}, &why);
        std::string whyNot;
        if (!host) host = platform::openPcSpeaker(&whyNot);
        if (!host) platform::notice("no sound device (" + why + "); the program runs silent");
    }
    machine.speaker = host ? "auto" : "none";
    machine.speakerHost = std::move(host);
}

int bindAudioInput(RunSettings& settings) {
    if (settings.audioIn.empty()) return -1;
    platform::AudioInputSettings input;
    input.source = settings.audioIn;
    input.toneHz = settings.toneHz;
    input.bandwidthHz = settings.audioBandwidthHz;
    // Whether it names a file looks at the file system, so it is asked here and not when the
    // command line is read.
    if (!platform::looksLikeAudioFile(input.source) && settings.machine.virtualTime) {
        std::cerr << "didah: --audio-in=" << input.source
                  << ": a capture device runs in real time only; drop --virtual-time or give a file\n";
        return 2;
    }
    std::string why;
    bool badFile = false;
    auto host = platform::openAudioInput(input, &why, &badFile);
    if (!host) {
        if (badFile) {
            std::cerr << "didah: --audio-in=" << why << "\n";
            return 2;
        }
        platform::notice(why);
        platform::setBinding("audio in", "not connected");
        return -1;
    }
    settings.machine.audioInputHost = std::move(host);
    return -1;
}

}  // namespace launcher
