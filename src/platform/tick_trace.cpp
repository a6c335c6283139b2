/*
 * Collects three clock readings per tick in memory and writes them out in the destructor of a
 * function-local static, so that no file is written while ticks are being timed. The scheduling
 * text and the wall base go into the header at that point, so the header shows their last values.
 */
#include "platform/tick_trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/time_base.h"

namespace platform::detail {

namespace {

int64_t clockNs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct Tick {
    int64_t machineNs, wallNs, cpuNs;
};

// Written out when the process ends normally; a run ended by a signal leaves no trace.
class Trace {
public:
    explicit Trace(const char* path) : path_(path ? path : "") {
        // Room for 65,536 ticks up front, so the vector does not reallocate within a timed run
        // until that many are stored.
        if (!path_.empty()) ticks_.reserve(1 << 16);
    }
    ~Trace() {
        if (path_.empty()) return;
        FILE* f = std::fopen(path_.c_str(), "w");
        if (!f) return;
        // A tick is due at wall_base + machine time: its lateness is wall - wall_base - machine.
        std::fprintf(f, "# scheduling %s\n# wall_base_ns %lld\n"
                        "# machine_ns wall_ns cpu_ns (CLOCK_MONOTONIC, CLOCK_PROCESS_CPUTIME_ID)\n",
                     scheduling_.empty() ? "unknown" : scheduling_.c_str(),
                     static_cast<long long>(timeBase.wallBase));
        // With wall_base 1000, a tick of machine time 5000 read at wall time 6200 was 200 ns late.
        for (const Tick& t : ticks_)
            std::fprintf(f, "%lld %lld %lld\n", static_cast<long long>(t.machineNs),
                         static_cast<long long>(t.wallNs), static_cast<long long>(t.cpuNs));
        std::fclose(f);
    }
    void add(int64_t machineNs) {
        ticks_.push_back({machineNs, clockNs(CLOCK_MONOTONIC), clockNs(CLOCK_PROCESS_CPUTIME_ID)});
    }
    std::string scheduling_;

private:
    std::string path_;
    std::vector<Tick> ticks_;
};

Trace& trace() {
    static Trace t(std::getenv("DIDAH_TICK_TRACE"));
    return t;
}

}  // namespace

const bool tickTraceOn = std::getenv("DIDAH_TICK_TRACE") != nullptr;

// Does not test tickTraceOn itself; tickCost and tickCostRest do so before calling, which spares
// an untraced run the clock calls.
void traceTick(int64_t machineNs) { trace().add(machineNs); }

void traceScheduling(const std::string& policy) {
    if (tickTraceOn) trace().scheduling_ = policy;
}

}  // namespace platform::detail
