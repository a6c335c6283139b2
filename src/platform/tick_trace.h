// The tick-timing trace for the real-time measurements (bench/realtime_ticks.sh): with the
// environment variable DIDAH_TICK_TRACE=FILE, every tick's machine time, wall time and the
// process's CPU time are kept and written to FILE when the process ends normally, after a header
// naming the pacing thread's scheduling and the wall time of machine time 0.
#pragma once

#include <cstdint>
#include <string>

namespace platform::detail {

extern const bool tickTraceOn;
// One tick begins at machine time `machineNs`.
void traceTick(int64_t machineNs);
// How the pacing thread is scheduled, for the trace's header.
void traceScheduling(const std::string& policy);

}  // namespace platform::detail
