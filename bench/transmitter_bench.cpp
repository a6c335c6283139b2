// The transmitter's cost: passes of transmitStep keying a long line in virtual time, against
// the machine time they stand for.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/runtime.h"
#include "morse/morse_tables.h"
#include "receiver/receive_step.h"
#include "state/program_state.h"
#include "station/station.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace {

double cpuSecondsNow() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void transmitterAtStart() {
    platform::MachineConfig config;
    config.virtualTime = true;
    platform::initMachine(config);
    platform::attachFrontEnd(nullptr);
    didah::resetProgramState();
    didah::routeStationEvents();
    didah::cfg.delayCount = 300;
    didah::fillTxCodes();
    didah::fillMorseTable();
    platform::setScreenMode(platform::ScreenMode::Ega);
    platform::locate(12, 1);
    didah::recomputeReceiveThresholds();
}

// One transmission of a 150-character line at `unit` ticks a unit, ended by its "@". Counts
// the passes: each counting pass adds one tick to an element-log run.
void BM_TransmitLine(benchmark::State& state) {
    std::string line;
    while (line.size() < 150) line += "cq cq de ik1abc 599 ";
    line.resize(150);
    line += "@";
    const auto unit = static_cast<int16_t>(state.range(0));
    double cpu = 0, machineSeconds = 0;
    long passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        transmitterAtStart();
        didah::tx.txUnit = unit;
        didah::applyTxUnit();
        didah::toggleRxTx();
        didah::tx.txLine = line;
        didah::tx.txLinePending = 1;
        const int64_t machineStart = platform::machineTimeNs();
        state.ResumeTiming();
        const double start = cpuSecondsNow();
        didah::transmitStep();
        cpu += cpuSecondsNow() - start;
        const int64_t machineNs = platform::machineTimeNs() - machineStart;
        machineSeconds += static_cast<double>(machineNs) * 1e-9;
        long counting = didah::tx.txRunLength;
        for (int i = 0; i < didah::logs.elementLogIndex; ++i) counting += std::abs(didah::logs.elementLog[static_cast<size_t>(i)]);
        // A counting pass costs 5000 us of machine time (one tick), any other pass 500 us.
        passes += counting + (machineNs / 1000 - counting * 5000) / 500;
    }
    state.counters["machine_s_per_cpu_s"] = machineSeconds / cpu;
    state.counters["ns_per_pass"] = cpu * 1e9 / static_cast<double>(passes);
    state.SetItemsProcessed(passes);
}
BENCHMARK(BM_TransmitLine)->Arg(20)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
