// The receiver's cost: one receive step, and a virtual-time run of input mode 5 against the
// machine time it receives. Heap allocations are counted to show that the tick allocates nothing.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "frontends/headless/script.h"
#include "input/simulation.h"
#include "station/tick_loops.h"
#include "platform/runtime.h"
#include "morse/morse_tables.h"
#include "receiver/receive_step.h"
#include "state/receiver_state.h"
#include "state/program_state.h"
#include "state/speed_tracker.h"
#include "station/station.h"

namespace {
std::atomic<long> allocations{0};
}

// Kept out of line so that the compiler does not pair the malloc inside with a delete outside.
[[gnu::noinline]] void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using didah::rx;

// The automatic save of a full text log writes DATI*.CW: the runs happen in a directory of
// their own, removed at the end.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "didah-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data())) {
            path_ = tmpl;
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~ScratchDirectory() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }

private:
    std::filesystem::path path_, previous_;
};

// The receiver as start-up leaves it before the first tick.
void receiverAtStart(char inputMode) {
    platform::MachineConfig config;
    config.virtualTime = true;
    platform::initMachine(config);
    platform::attachFrontEnd(nullptr);
    didah::resetProgramState();
    didah::routeStationEvents();
    didah::cfg.delayCount = 300;
    didah::cfg.colourOption = 1;
    didah::fillTxCodes();
    didah::buildSimulation();
    didah::fillMorseTable();
    didah::run.inputMode = inputMode;
    platform::setScreenMode(platform::ScreenMode::Ega);
    platform::locate(12, 1);
    didah::recomputeReceiveThresholds();
}

// Samples of a Morse text at 20 ticks a unit, with the disturbance of the simulation, so that
// the steps include filtering, character ends, blanks and screen wraps.
std::vector<int16_t> morseSamples() {
    const char* code = "-.-. --.- / -.. . / .. -.- .---- .- -... -.-. / ...-- / ";
    std::vector<int16_t> samples;
    auto add = [&](int level, int units) {
        for (int i = 0; i < units * 20; ++i) {
            samples.push_back(static_cast<int16_t>(i % 7 == 3 ? 1 - level : level));
        }
    };
    for (const char* c = code; *c; ++c) {
        if (*c == '.') add(1, 1), add(0, 1);
        else if (*c == '-') add(1, 3), add(0, 1);
        else add(0, 2);  // with the gap after the element: 3 units, or 7 around a "/"
    }
    return samples;
}

// Receive steps over the Morse samples, with or without speed tracking (--track-speed).
void runReceiveSteps(benchmark::State& state, bool tracking) {
    const ScratchDirectory scratch;
    didah::trackSpeed = tracking;
    receiverAtStart('1');
    const std::vector<int16_t> samples = morseSamples();
    size_t i = 0;
    long ticks = 0;
    const long allocationsBefore = allocations.load();
    for (auto _ : state) {
        rx.rawSample = samples[i];
        if (++i == samples.size()) i = 0;
        didah::receiveStep();
        ++ticks;
    }
    didah::trackSpeed = false;
    state.counters["allocs_per_tick"] =
        static_cast<double>(allocations.load() - allocationsBefore) / static_cast<double>(ticks);
    state.counters["chars_logged"] = didah::logs.textLogCount;
    state.SetItemsProcessed(ticks);
}

void BM_ReceiveStep(benchmark::State& state) { runReceiveSteps(state, false); }
BENCHMARK(BM_ReceiveStep);

// The same steps with speed tracking: what following the sender adds.
void BM_ReceiveStepTracking(benchmark::State& state) { runReceiveSteps(state, true); }
BENCHMARK(BM_ReceiveStepTracking);

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The mode-5 tick loop for `minutes` of machine time: simulated signal, receive steps, pacing.
void BM_SimulationRun(benchmark::State& state) {
    const ScratchDirectory scratch;
    const int minutes = static_cast<int>(state.range(0));
    double machineSeconds = 0, cpu = 0;
    long allocationsInRuns = 0, ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        receiverAtStart('5');
        headless::ScriptFrontEnd script(
            headless::parseScript("wait " + std::to_string(minutes * 60'000) + "\n"));
        platform::attachFrontEnd(&script);
        const int64_t machineStart = platform::machineTimeNs();
        state.ResumeTiming();
        const long allocationsBefore = allocations.load();
        const double cpuStart = cpuSeconds();
        try {
            didah::runTickLoop();
        } catch (const platform::RunEnd&) {
        }
        cpu += cpuSeconds() - cpuStart;
        allocationsInRuns += allocations.load() - allocationsBefore;
        machineSeconds += static_cast<double>(platform::machineTimeNs() - machineStart) * 1e-9;
        ticks += (platform::machineTimeNs() - machineStart) / 5'000'000;
        platform::attachFrontEnd(nullptr);
    }
    state.counters["machine_s_per_cpu_s"] = machineSeconds / cpu;
    state.counters["ns_per_tick"] = cpu * 1e9 / static_cast<double>(ticks);
    state.counters["allocs_per_tick"] =
        static_cast<double>(allocationsInRuns) / static_cast<double>(ticks);
}
BENCHMARK(BM_SimulationRun)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace
