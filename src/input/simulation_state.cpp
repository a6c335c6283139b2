#include "input/simulation_state.h"

namespace didah {
SimulationState sim;
}  // namespace didah
