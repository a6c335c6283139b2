#pragma once

namespace didah {

void syncStep();
void estimateUnit();

}  // namespace didah
