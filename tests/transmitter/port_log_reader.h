// Reading a port log ("MS REG VALUE" lines) back into writes and line levels.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace txtest {

struct PortWrite {
    int64_t us;       // machine time in microseconds
    std::string reg;  // MCR, LCR, LPT or SPK
    int value;        // register value, or Hz for SPK
};

inline std::vector<PortWrite> parsePortLog(const std::string& text) {
    std::vector<PortWrite> writes;
    std::istringstream in(text);
    std::string time, reg, value;
    while (in >> time >> reg >> value) {
        const size_t dot = time.find('.');
        const int64_t us = std::stoll(time.substr(0, dot)) * 1000 + std::stoll(time.substr(dot + 1));
        const int v = reg == "SPK" ? std::stoi(value) : std::stoi(value, nullptr, 16);
        writes.push_back({us, reg, v});
    }
    return writes;
}

// A level that holds from `us` on.
struct Level {
    int64_t us;
    int value;
    bool operator==(const Level&) const = default;
};

// The successive levels of `reg` masked with `mask` (for SPK: the frequency, mask ignored).
inline std::vector<Level> levels(const std::vector<PortWrite>& writes, const std::string& reg,
                                 int mask = 0xFF) {
    std::vector<Level> out;
    for (const PortWrite& w : writes) {
        if (w.reg != reg) continue;
        const int v = reg == "SPK" ? w.value : (w.value & mask);
        if (out.empty() || out.back().value != v) out.push_back({w.us, v});
    }
    return out;
}

// The levels that `reg` took between two instants (from <= time < to).
inline std::vector<Level> levelsBetween(const std::vector<PortWrite>& writes, const std::string& reg,
                                        int mask, int64_t from, int64_t to) {
    std::vector<Level> all = levels(writes, reg, mask), out;
    for (const Level& l : all) {
        if (l.us >= from && l.us < to) out.push_back(l);
    }
    return out;
}

// Durations of the runs between successive level changes, in microseconds, each with the level
// it held ("+" for `activeValue`, "-" for anything else); the last level, still open, is left out.
inline std::vector<int64_t> signedRuns(const std::vector<Level>& ls, int activeValue) {
    std::vector<int64_t> runs;
    for (size_t i = 0; i + 1 < ls.size(); ++i) {
        const int64_t length = ls[i + 1].us - ls[i].us;
        runs.push_back(ls[i].value == activeValue ? length : -length);
    }
    return runs;
}

// Machine time of passes as the keyer spends them with delayCount 300: a counting pass is one
// tick, the pass (500 us, its short delay of 15 x 15 us included) and the pacing count
// (300 x 15 us); an advancing pass or one that starts a character has no pacing count.
inline constexpr int64_t kCountingPassUs = 500 + 4500;
inline constexpr int64_t kShortPassUs = 500;

// A keyed run of `units` even units of `unit` counting passes, with `extraShortPasses` more.
inline constexpr int64_t unitsUs(int units, int unit, int extraShortPasses = 0) {
    return units * (unit * kCountingPassUs + kShortPassUs) + extraShortPasses * kShortPassUs;
}

// Key-down (+) and key-up (-) runs of "paris" in units: P .--. A .- R .-. I .. S ...
// Inside a character the gap is 1 unit; between characters 4 units and the short pass
// that starts the next.
struct Run {
    int units;
    bool down;
    int extra;
};
inline std::vector<int64_t> parisRunsUs(int unit) {
    const std::vector<Run> runs = {
        {1, true, 0}, {1, false, 0}, {3, true, 0}, {1, false, 0}, {3, true, 0}, {1, false, 0},
        {1, true, 0}, {4, false, 1},                                                   // P
        {1, true, 0}, {1, false, 0}, {3, true, 0}, {4, false, 1},                      // A
        {1, true, 0}, {1, false, 0}, {3, true, 0}, {1, false, 0}, {1, true, 0}, {4, false, 1},  // R
        {1, true, 0}, {1, false, 0}, {1, true, 0}, {4, false, 1},                      // I
        {1, true, 0}, {1, false, 0}, {1, true, 0}, {1, false, 0}, {1, true, 0},       // S
    };
    std::vector<int64_t> out;
    for (const Run& r : runs) {
        const int64_t us = unitsUs(r.units, unit, r.extra);
        out.push_back(r.down ? us : -us);
    }
    return out;
}

}  // namespace txtest
