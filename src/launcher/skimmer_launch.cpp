#include "launcher/skimmer_launch.h"

#include <iostream>
#include <string>
#include <utility>

#include "launcher/host_binding.h"
#include "platform/hosts/audio_input.h"
#include "platform/hosts/audio_skimmer_input.h"
#include "platform/hosts/spot_server.h"
#include "platform/rig_link.h"
#include "platform/safe_exit.h"
#include "platform/station_status.h"

namespace launcher {

namespace {

// The skimmer's audio input and the spots' port, bound for platform::skimmerRead and
// platform::publishSpot. Returns the exit status when the run cannot go on, -1 to go on.
int bindSkimmer(const RunSettings& settings, bool beside, didah::SkimmerSettings* skimmer) {
    const SkimmerRun& k = settings.skimmer;
    platform::SkimmerInputSettings input;
    input.realTime = beside;
    input.startUtcSeconds = k.startUtcSeconds;
    input.channel = settings.audioChannel;
    std::string why, remark;
    auto source = platform::openSkimmerInput(settings.audioIn, input, &why, &remark);
    if (!source) {
        std::cerr << "didah: --audio-in=" << why << "\n";
        return platform::looksLikeAudioFile(settings.audioIn) ? 2 : 1;
    }
    if (!remark.empty()) platform::notice("skimmer: " + remark);
    platform::setSkimmerSource(std::move(source));
    if (k.spotsPort > 0) {
        auto server = platform::SpotServer::open(k.spotsAddress, k.spotsPort, &why);
        if (!server) {
            std::cerr << "didah: --spots=tcp:" << k.spotsAddress << ":" << k.spotsPort << ": " << why << "\n";
            platform::setSkimmerSource(nullptr);
            return 1;
        }
        platform::notice("skimmer: spots on telnet port " + k.spotsAddress + ":" + std::to_string(server->port()));
        platform::setSpotServerHost(std::move(server));
    }
    skimmer->dialKHz = k.dialKHz;
    skimmer->dialFromRig = !settings.rig.empty();
    // Read here, before any thread: the station program reads DIDAH.CFG again at its own start.
    skimmer->ownCall = didah::skimmerCall();
    return -1;
}

// A client still reading gets the last spots before the port closes.
void unbindSkimmer() {
    if (platform::SpotServer* server = platform::spotServerHost()) server->close(1.0);
    platform::setSpotServerHost(nullptr);
    platform::setSkimmerSource(nullptr);
}

}  // namespace

bool skimmerRunsAlone(const RunSettings& settings, bool screenThere) {
    if (settings.display == Display::Window || settings.display == Display::Terminal) return false;
    if (settings.display == Display::None) return true;
    return platform::looksLikeAudioFile(settings.audioIn) || !screenThere;
}

int runSkimmerAlone(RunSettings& settings) {
    didah::SkimmerSettings skimmer;
    if (const int status = bindSkimmer(settings, false, &skimmer); status >= 0) return status;
    // No station program: the rig is read for the spots' frequency alone.
    bindRig(settings, true);
    platform::detail::resetRig(std::move(settings.machine.rigHost), {});
    const int status = didah::runSkimmer(skimmer);
    platform::detail::resetRig(nullptr, {});
    unbindSkimmer();
    return status;
}

SkimmerBeside::SkimmerBeside(const RunSettings& settings, bool terminal, int* status) {
    didah::SkimmerSettings skimmer;
    *status = bindSkimmer(settings, true, &skimmer);
    if (*status >= 0) return;
    // The terminal's standard output shows the program: the spots go to the view and the port.
    if (terminal) platform::setSpotsToStandardOutput(false);
    thread_ = std::thread([skimmer] { didah::runSkimmer(skimmer); });
}

SkimmerBeside::~SkimmerBeside() {
    if (!thread_.joinable()) return;
    if (platform::SkimmerSource* source = platform::skimmerSource()) source->stop();
    thread_.join();
    unbindSkimmer();
}

}  // namespace launcher
