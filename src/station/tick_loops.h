#pragma once

namespace didah {

// The endless tick loop of run.inputMode '1'..'7' with its set-up writes. Never returns.
[[noreturn]] void runTickLoop();

}  // namespace didah
