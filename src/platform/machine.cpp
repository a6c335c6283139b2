// Setting the machine up and taking it down.
#include "platform/frontend_link.h"
#include "platform/runtime.h"
#include "platform/time_base.h"

namespace platform {

namespace {
MachineSettings currentConfig;
}

void initMachine(MachineConfig& config) {
    currentConfig = config;
    detail::frontEnd = nullptr;
    detail::resetKeyboardAndEvents();
    detail::resetTime(config.virtualTime, config.startTimeSeconds);
    detail::resetVideo(config.video, config.fontDir);
    detail::resetFiles();
    detail::resetDevices(config);
}

void initMachine(MachineConfig&& config) { initMachine(config); }

const MachineSettings& machineConfig() { return currentConfig; }

void attachFrontEnd(FrontEnd* frontEnd) {
    detail::frontEnd = frontEnd;
    detail::recomputeNextPoll();
}

void safeOutputs() { detail::devicesSafeOutputs(); }

}  // namespace platform
