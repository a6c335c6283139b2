// Shift+F2 on the program's receiver.
#pragma once

namespace didah {

void syncStep();
void estimateUnit();

}  // namespace didah
