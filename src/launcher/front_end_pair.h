// A script played into a window or a terminal: the keys of both reach the machine, and the run
// ends when the script does, or as the operator ends it in the front end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/runtime.h"

namespace launcher {

class FrontEndPair final : public platform::FrontEnd {
public:
    FrontEndPair(platform::FrontEnd& interactive, platform::FrontEnd& script)
        : interactive_(interactive), script_(script) {}
    int64_t nextDueNs() override { return std::min(interactive_.nextDueNs(), script_.nextDueNs()); }
    void deliverDue(int64_t nowNs) override {
        interactive_.deliverDue(nowNs);
        script_.deliverDue(nowNs);
    }
    bool finished() override { return interactive_.finished() || script_.finished(); }
    void waitForInput(int64_t maxWaitNs) override { interactive_.waitForInput(maxWaitNs); }
    std::string lostReason() override { return interactive_.lostReason(); }

private:
    platform::FrontEnd& interactive_;
    platform::FrontEnd& script_;
};

}  // namespace launcher
