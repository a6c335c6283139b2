#pragma once

namespace didah {

// Event handlers of the operator's speed and filter keys.
void onF2();
void onF3();
void onF4();
void onF5();
void onF9();
void onF10();
void enterReceiveUnit();
void enterTransmitUnit();
void enterFilterCount();

}  // namespace didah
