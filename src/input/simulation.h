#pragma once

namespace didah {

void buildSimulation();
void simulationSample();

}  // namespace didah
