// The skimmer's services of machine.h: its frames from the bound source, the spots' port kept
// answering between them.
#include "platform/hosts/skimmer_source.h"
#include "platform/hosts/spot_server.h"

namespace platform {

namespace {

std::unique_ptr<SkimmerSource>& bound() {
    static std::unique_ptr<SkimmerSource> source;
    return source;
}

}  // namespace

void setSkimmerSource(std::unique_ptr<SkimmerSource> source) { bound() = std::move(source); }
SkimmerSource* skimmerSource() { return bound().get(); }

bool skimmerRead(SkimmerBlock& block) {
    if (SpotServer* server = spotServerHost()) server->poll();
    if (!bound()) return false;
    return bound()->read(block);
}

}  // namespace platform
