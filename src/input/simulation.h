#pragma once

namespace didah {

void buildSimulation();
void simulationSample();
// The speaker follows rawSample unless sidetoneOff is 1.
void inputSidetone();

}  // namespace didah
