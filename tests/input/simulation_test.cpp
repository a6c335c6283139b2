// The simulated received signal of input mode 5.
#include "input/simulation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc_outputs.h"
#include "state/simulation_state.h"
#include "platform/machine.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "support/test_support.h"

namespace {

using didah::cfg;
using didah::rx;
using didah::sim;

class Simulation : public testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        platform::locate(12, 1);
        didah::buildSimulation();
    }
    // Runs samples until the message has been played `passes` more times; returns the units.
    std::vector<int> unitsOfPasses(int passes) {
        std::vector<int> units{sim.simUnit};
        int16_t lastPos = sim.simPos;
        while (static_cast<int>(units.size()) <= passes) {
            didah::simulationSample();
            if (sim.simPos == 1 && lastPos == sim.simLength) units.push_back(sim.simUnit);
            lastPos = sim.simPos;
        }
        return units;
    }
};

TEST_F(Simulation, MessageAndSlots) {
    EXPECT_EQ(sim.simMessage.rfind("LPLPLLPLSSLPLPSLLPLSSLPPSPSSLPSLLLLLSLPLPSPLSPLPPSPLPPSSSSSSSSS"
                                   "LLPPPSPPPLLSS", 0),
              0u);
    EXPECT_EQ(sim.simMessage.substr(sim.simMessage.size() - 13), "SLPLPLPPPPPLN");
    EXPECT_EQ(sim.simLength, 668);
    EXPECT_EQ(sim.simSlots[0], 0);
    const std::vector<int16_t> start(sim.simSlots.begin() + 1, sim.simSlots.begin() + 17);
    // L P L P: dash, dot, dash, dot, each closed by one silent slot.
    EXPECT_EQ(start, (std::vector<int16_t>{1, 1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0}));
    for (int i = 639; i <= 658; ++i) EXPECT_EQ(sim.simSlots[i], 1) << i;
    for (int i = 659; i <= 668; ++i) EXPECT_EQ(sim.simSlots[i], 0) << i;
    EXPECT_EQ(sim.simSlots[633], 1);  // the last dash of the message, then its long pause
    for (int i = 634; i <= 638; ++i) EXPECT_EQ(sim.simSlots[i], 0) << i;
    EXPECT_EQ(sim.simSlots[669], 0);
}

TEST_F(Simulation, UnitChangesAfterEveryPass) {
    EXPECT_EQ(unitsOfPasses(20),
              (std::vector<int>{20, 15, 12, 9, 11, 13, 16, 20, 25, 31, 38, 47, 36, 27, 21, 16, 12,
                                9, 11, 13, 16}));
}

TEST_F(Simulation, EachPassStartsARowWithTheUnit) {
    unitsOfPasses(1);
    EXPECT_EQ(platform::cursorRow(), 13);
    EXPECT_EQ(platform::screenRow(13).substr(0, 15), " L.U.SIM= 15   ");
    EXPECT_EQ(platform::cursorCol(), 15);
}

TEST_F(Simulation, PlaysSlotsAtTheUnitWithDisturbanceInTheFirstHalf) {
    std::vector<int> raw, level, pos;
    for (int t = 0; t < 668 * 20 + 40; ++t) {
        didah::simulationSample();
        raw.push_back(rx.rawSample);
        level.push_back(sim.simLevel);
        pos.push_back(sim.simPos);
    }
    // The first slot change, at tick 20, plays slot 0: silence.
    EXPECT_EQ(pos[18], 0);
    EXPECT_EQ(pos[19], 1);
    EXPECT_EQ(level[19], 0);
    EXPECT_EQ(level[38], 0);
    EXPECT_EQ(level[39], 1);  // slot 1, the first dash
    int disturbed = 0;
    for (size_t t = 0; t < raw.size(); ++t) {
        const int tickInSlot = static_cast<int>((t + 1) % 20);
        if (raw[t] == level[t]) continue;
        ++disturbed;
        ASSERT_EQ(tickInSlot % 7, 0) << t;
        ASSERT_GE(pos[t], 5) << t;
        ASSERT_LE(pos[t], 333) << t;
    }
    EXPECT_GT(disturbed, 300);
    // The disturbance alternates between its two levels: both show as wrong ticks.
    int ones = 0;
    for (size_t t = 0; t < raw.size(); ++t) ones += raw[t] != level[t] && raw[t] == 1;
    EXPECT_GT(ones, 100);
    EXPECT_LT(ones, disturbed);
}

TEST_F(Simulation, SpeakerFollowsTheSampleUnlessSidetoneIsOff) {
    cfg.sidetoneOff = 0;
    platform::outPort(0x61, 0x00);
    rx.rawSample = 1;
    didah::inputSidetone();
    EXPECT_EQ(platform::inPort(0x61) & 0x03, 0x03);
    rx.rawSample = 0;
    didah::inputSidetone();
    EXPECT_EQ(platform::inPort(0x61) & 0x03, 0x00);
    rx.rawSample = 1;
    didah::inputSidetone();
    cfg.sidetoneOff = 1;
    didah::inputSidetone();  // switched off even while the sample is 1
    EXPECT_EQ(platform::inPort(0x61) & 0x03, 0x00);
}

}  // namespace
