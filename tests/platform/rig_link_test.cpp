// The rig over CAT as the machine drives it: what the program does reaches the rig in order,
// from a thread of its own, and every way out leaves PTT off.
#include "platform/rig_link.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/hosts/rig_host.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace {

struct Calls {
    std::mutex lock;
    std::vector<std::string> seen;
    void add(std::string s) {
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(std::move(s));
    }
};

class FakeRig final : public platform::RigHost {
public:
    explicit FakeRig(Calls& calls) : calls_(calls) {}
    std::string setPtt(bool on) override { return calls_.add(on ? "PTT on" : "PTT off"), ""; }
    std::string sendMorse(std::string_view text) override { return calls_.add("CW " + std::string(text)), ""; }
    std::string stopMorse() override { return calls_.add("stop"), ""; }
    std::string setKeySpeed(int wpm) override { return calls_.add("speed " + std::to_string(wpm)), ""; }
    std::optional<double> frequencyHz() override { return 14'025'000.0; }
    std::string describe() const override { return "fake rig"; }

private:
    Calls& calls_;
};

std::vector<std::string> drive(platform::RigUse use) {
    Calls calls;
    platform::detail::resetRig(std::make_unique<FakeRig>(calls), use);
    platform::detail::rigKeySpeed(20);
    platform::detail::rigKeySpeed(20);  // unchanged: not said again
    platform::detail::rigTransmitting(true);
    // The queue's codes: letters in capitals, "c" the run-together CQ, 156 (£) has no CAT form.
    for (const char* c : {"c", " ", "D", "E", " ", "I", "K", "1", "\x9c", "="}) platform::textOut(c, true);
    platform::sentTextDropped();
    platform::detail::rigSafe();
    platform::detail::resetRig(nullptr, {});
    std::lock_guard<std::mutex> hold(calls.lock);
    return calls.seen;
}

}  // namespace

TEST(RigLink, PttTextAndSpeedReachTheRigInOrderAndTheEndReleasesPtt) {
    const std::vector<std::string> seen = drive({true, true});
    // Characters that come together go as one text; the text may be split where the worker took
    // it, so they are joined here.
    std::vector<std::string> merged;
    for (const std::string& s : seen) {
        if (s.rfind("CW ", 0) == 0 && !merged.empty() && merged.back().rfind("CW ", 0) == 0) merged.back() += s.substr(3);
        else merged.push_back(s);
    }
    EXPECT_EQ(merged, (std::vector<std::string>{"speed 20", "PTT on", "CW CQ DE IK1=", "stop", "stop", "PTT off"}));
}

TEST(RigLink, OnlyWhatTheRigIsUsedForIsSentToIt) {
    EXPECT_EQ(drive({true, false}), (std::vector<std::string>{"PTT on", "PTT off"}));
    const std::vector<std::string> keyOnly = drive({false, true});
    ASSERT_FALSE(keyOnly.empty());
    for (const std::string& s : keyOnly) EXPECT_EQ(s.find("PTT"), std::string::npos) << s;
}
