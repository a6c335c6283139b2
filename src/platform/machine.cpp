// Setting the machine up and taking it down.
#include "platform/frontend_link.h"
#include "platform/requests.h"
#include "platform/rig_link.h"
#include "platform/runtime.h"
#include "platform/time_base.h"

namespace platform {

namespace {
MachineSettings currentConfig;
}

// The request, rig and key-audio hosts are moved out of `config`, so a second call with the same
// object would bind none of them.
void initMachine(MachineConfig& config) {
    currentConfig = config;
    detail::frontEnd = nullptr;
    detail::resetKeyboardAndEvents();
    detail::resetTime(config.virtualTime, config.startTimeSeconds);
    detail::resetVideo(config.video, config.fontDir);
    detail::resetFiles();
    detail::resetDevices(config);
    detail::resetRequests(config.virtualTime, std::move(config.requestHost));
    detail::resetTextOut(std::move(config.textOut));
    // An earlier link is taken down first: its worker carries out the commands still queued before
    // it is joined.
    detail::resetRig(std::move(config.rigHost), config.rigUse);
    detail::resetKeyAudio(std::move(config.keyAudio));
}

void initMachine(MachineConfig&& config) { initMachine(config); }

const MachineSettings& machineConfig() { return currentConfig; }

void attachFrontEnd(FrontEnd* frontEnd) {
    detail::frontEnd = frontEnd;
    detail::recomputeNextPoll();
}

void safeOutputs() {
    detail::devicesSafeOutputs();
    // Waits at most 2 s for the rig to take its stop and PTT off, so a silent rig cannot hold up
    // the steps below.
    detail::rigSafe();
    keyedTone(false);
    finishTextOut();
}

}  // namespace platform
