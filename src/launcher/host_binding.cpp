/*
 * Opens the devices a run asks for and hands them to the machine. The bind functions read their
 * options from RunSettings, open a host through the platform layer and move it into
 * settings.machine, which launch later passes to platform::initMachine; so binding has to come
 * first. Those that return int give an exit status to stop with, or -1 to go on; the void ones
 * report a failure as a notice and leave the run without that device. Audio input is bound before
 * the decoding script is made, because opening the recording is what yields its length. The two
 * listings print to standard output and bind nothing.
 */
#include "launcher/host_binding.h"

#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <cstdio>

#include "platform/hosts/audio_input.h"
#include "platform/hosts/hamlib_rig.h"
#include "platform/hosts/udp_listener.h"
#include "platform/station_status.h"
#include "transmitter/keying_options.h"
#include "platform/hosts/pcspkr_speaker.h"
#include "platform/station_status.h"
#ifdef DIDAH_HAVE_WINDOW
#include "frontends/window/sdl_speaker.h"
#endif

namespace launcher {

namespace {

// Gives both builds one call to make: without window support it fails as a missing device would,
// with a null host and a reason in why, so bindSpeaker needs no build switch of its own.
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
    // A sound server that answers with an empty list is treated like one that cannot be reached:
    // both fall through to the audio library's names.
    if (platform::listPlaybackDevices(&sinks, &why) && !sinks.empty()) {
        for (const auto& [name, description] : sinks) std::cout << name << "\t" << description << "\n";
        return 0;
    }
    // The server's reason is dropped here so that the error below can carry only what the audio
    // library says.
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
    // Unlike the speaker listing there is no second source of names, so a failure here ends the
    // listing with status 1.
    if (!platform::listAudioDevices(&devices, &why)) {
        std::cerr << "didah: --audio-in=list: no PulseAudio server (" << why << ")\n";
        return 1;
    }
    // Printed even when the server lists no devices, so a successful listing has at least this
    // line.
    std::cout << "default\tthe server's default capture source\n";
    for (const auto& [name, description] : devices) std::cout << name << "\t" << description << "\n";
    return 0;
}

// The cases are tried in order: "none" returns with nothing bound, "pcspkr" wins over a named
// device, a named device wins over "sound", and any other setting tries the sound card and then
// the PC speaker.
void bindSpeaker(RunSettings& settings) {
    platform::MachineConfig& machine = settings.machine;
    // A reference, not a copy: the assignment to machine.speaker at the end changes this too, so
    // every test of it must come before that.
    const std::string& speaker = machine.speaker;
    const std::string& given = settings.speakerDevice;
    if (speaker == "none") return;
    // A sound server's name, as --speaker-device=list and --audio-in=list give it, is opened by
    // its description, which is what the audio library calls the device.
    std::string deviceName = given;
    std::vector<std::pair<std::string, std::string>> sinks;
    std::string unused;
    // If the list cannot be had or holds no such name, the name is passed on as given and the open
    // itself reports the failure.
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
        // The status shows the name the operator gave, not the description the device was opened
        // by.
        platform::setBinding("Speaker", host ? given : platform::notConnected);
        if (!host) platform::notice("--speaker-device=" + given + ": " + why + "; the program runs silent");
    } else if (speaker == "sound") {
        host = openSoundCard({}, &why);
        if (!host) platform::notice("--speaker=sound: no sound device (" + why + "); the program runs silent");
    } else {
        host = openSoundCard({}, &why);
        std::string whyNot;
        // The fallback's own reason is kept apart in whyNot, so the notice still tells why the
        // sound card failed.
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
    input.channel = settings.audioChannel;
    // Reading ahead is for real time; in virtual time it is off.
    input.readStreamAhead = !settings.machine.virtualTime;
    // Whether it names a file looks at the file system, so it is asked here and not when the
    // command line is read.
    if (!platform::looksLikeAudioFile(input.source) && settings.machine.virtualTime) {
        std::cerr << "didah: --audio-in=" << input.source
                  << ": a capture device runs in real time only; drop --virtual-time or give a file\n";
        return 2;
    }
    std::string why;
    // Tells two failures apart: an unusable file stops the run with status 2, while a device that
    // won't open leaves the line idle and returns -1.
    bool badFile = false;
    auto host = platform::openAudioInput(input, &why, &badFile);
    if (!host) {
        if (badFile) {
            std::cerr << "didah: " << (settings.decode.empty() ? "--audio-in=" : "--decode: ") << why << "\n";
            return 2;
        }
        platform::notice(why);
        platform::setBinding("audio in", "not connected");
        return -1;
    }
    // Must be read before the host is moved away below. Zero or less counts as no known length,
    // which a decoding run refuses; launch builds the decoding script from this value.
    settings.decodeSeconds = host->fileSeconds();
    if (!settings.decode.empty() && settings.decodeSeconds <= 0) {
        // The decoding's script is as long as the recording; a stream's length is not known.
        std::cerr << "didah: --decode: " << input.source
                  << ": a stream has no length to decode for; give a file, or --audio-in with a script\n";
        return 2;
    }
    settings.machine.audioInputHost = std::move(host);
    return -1;
}

void bindCwdaemonListener(RunSettings& settings) {
    if (!settings.cwdaemon) return;
    std::string why;
    const auto address = platform::parseListenAddress(settings.cwdaemonAddress, &why);
    std::unique_ptr<platform::DatagramHost> host;
    // A bad address skips the open and leaves its reason in why, so one notice serves both
    // failures.
    if (address) host = platform::openUdpListener(*address, &why);
    if (!host) {
        platform::notice("--cwdaemon: cannot listen: " + why + "; no requests are heard");
        return;
    }
    const bool loopback = address->host.rfind("127.", 0) == 0 || address->host == "::1";
    platform::notice("cwdaemon requests heard on UDP " + host->address() +
                     (loopback ? " (this machine only)" : " (from the network: anyone who reaches it can key the transmitter)"));
    platform::setBinding("cwdaemon", host->address());
    // Moved last, since the notices above still read the host's address. launch starts the
    // cwdaemon listener when this pointer is set.
    settings.machine.requestHost = std::move(host);
}

// forSpotsAlone changes the wording of the failure notice and nothing else; the binding is the
// same, and runSkimmerAlone then takes the host out of settings.machine itself.
void bindRig(RunSettings& settings, bool forSpotsAlone) {
    if (settings.rig.empty()) return;
    std::string why;
    const auto spec = platform::parseRigSpec(settings.rig, &why);
    std::unique_ptr<platform::RigHost> rig;
    if (spec) rig = platform::openHamlibRig(*spec, &why);
    if (!rig) {
        platform::notice("--rig=" + settings.rig + ": " + why +
                         (forSpotsAlone ? "; the skimmer runs without the rig, its spots at the audio pitch alone"
                          : settings.skimmer.on
                              ? "; the station runs without the rig, and the skimmer's spots are at the audio pitch alone"
                              : "; the station runs without the rig"));
        return;
    }
    std::string text = "rig: " + rig->describe();
    // A rig that gives no frequency is still bound; the notice just leaves it out. 14025000 Hz
    // reads as ", 14025.000 kHz".
    if (const auto hz = rig->frequencyHz()) {
        char khz[48];
        std::snprintf(khz, sizeof khz, ", %.3f kHz", *hz / 1000.0);
        text += khz;
    }
    if (settings.rigUse.ptt) text += ", PTT over CAT";
    if (settings.rigUse.key) text += ", CW sent by its keyer";
    platform::notice(text);
    settings.machine.rigHost = std::move(rig);
    settings.machine.rigUse = settings.rigUse;
}

// With no pitch of its own the tone follows the sidetone: divisor 1492 gives 1193182 / 1492, about
// 799.7 Hz, shown as 800 in the notice. A level of 50 % becomes 0.5.
void bindKeyAudio(RunSettings& settings) {
    if (settings.keyAudio.empty()) return;
    platform::KeyAudioSettings audio;
    audio.sink = settings.keyAudio;
    // The sidetone's pitch as the PC timer gives it, unless the keyed tone has one of its own.
    audio.toneHz = settings.keyAudioPitch > 0 ? settings.keyAudioPitch
                                              : 1193182.0 / didah::sidetoneDivisorFor(settings.sidetonePitch);
    audio.level = settings.keyAudioLevel / 100.0;
    std::string why;
    auto out = platform::openKeyAudio(audio, &why);
    if (!out) {
        platform::notice("--key-audio=" + settings.keyAudio + ": cannot play (" + why + "); the keyed tone is silent");
        return;
    }
    // snprintf cuts a long sink name to fit the notice; the binding set below keeps it whole.
    char text[160];
    std::snprintf(text, sizeof text, "keyed tone on %s, %.0f Hz at %d %%", settings.keyAudio.c_str(), audio.toneHz,
                  settings.keyAudioLevel);
    platform::notice(text);
    platform::setBinding("key audio", settings.keyAudio);
    settings.machine.keyAudio = std::move(out);
}

// Called before launch changes folder, so a relative file name is taken from where the run was
// started.
int bindTextOut(RunSettings& settings) {
    const bool decoding = !settings.decode.empty();
    if (settings.textOut.empty() && !decoding) return -1;
    try {
        // A decoding run writes to standard output whatever textOut holds. Failure arrives as an
        // exception here, not through a reason string, and becomes status 2.
        settings.machine.textOut = platform::openTextOut(decoding ? "-" : settings.textOut, decoding);
    } catch (const std::exception& e) {
        std::cerr << "didah: " << e.what() << "\n";
        return 2;
    }
    return -1;
}

}  // namespace launcher
