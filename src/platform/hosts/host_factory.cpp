#include "platform/hosts/host_factory.h"

#include <cstdio>

#include "platform/hosts/null_parallel_host.h"
#include "platform/hosts/null_serial_host.h"
#include "platform/hosts/pcspkr_speaker.h"
#include "platform/hosts/speaker_binding.h"
#include "platform/hosts/wav_file_speaker.h"

namespace platform {

namespace {

bool unconnected(const std::string& device) { return device.empty() || device == "none"; }

void reportUnusable(std::string_view option, const std::string& value, std::string_view why,
                    std::string_view outcome) {
    std::fprintf(stderr, "didah: %.*s=%s: %.*s; %.*s\n", static_cast<int>(option.size()),
                 option.data(), value.c_str(), static_cast<int>(why.size()), why.data(),
                 static_cast<int>(outcome.size()), outcome.data());
}

}  // namespace

std::unique_ptr<SerialHost> connectSerialHost(std::string_view portName, std::string_view option,
                                              const std::string& device) {
    if (!unconnected(device)) {
        std::string outcome = std::string(portName) + " stays unconnected";
        reportUnusable(option, device, "serial devices cannot be connected yet", outcome);
    }
    return std::make_unique<NullSerialHost>();
}

std::unique_ptr<ParallelHost> connectParallelHost(std::string_view portName,
                                                  std::string_view option,
                                                  const std::string& device) {
    if (!unconnected(device)) {
        std::string outcome = std::string(portName) + " stays unconnected";
        reportUnusable(option, device, "parallel devices cannot be connected yet", outcome);
    }
    return std::make_unique<NullParallelHost>();
}

std::vector<std::unique_ptr<SpeakerHost>> connectSpeakerHosts(const std::string& speaker,
                                                              const std::string& audioOut) {
    std::vector<std::unique_ptr<SpeakerHost>> hosts;
    // The sound card lives with the window, so main opens it and binds it before the machine
    // is set up; it is taken even when unused so that it never outlives its run.
    std::unique_ptr<SpeakerHost> bound = takeBoundSpeakerHost();
    if (unconnected(speaker)) {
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
    if (!audioOut.empty()) hosts.push_back(std::make_unique<WavFileSpeaker>(audioOut));
    return hosts;
}

}  // namespace platform
