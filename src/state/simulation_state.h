// State of the simulated received signal (input mode 5).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace didah {

struct SimulationState {
    std::string simMessage;
    std::array<int16_t, 1001> simSlots{};
    int16_t simLength = 0;
    int16_t simPos = 0;
    int16_t simTick = 0;
    int16_t simUnit = 20;
    int16_t simUnitStep = -2;
    int16_t simLevel = 0;
    int16_t simNoise = 0;
};

extern SimulationState sim;

}  // namespace didah
