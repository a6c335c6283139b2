/*
 * Keeps the one station record, with the held notices and port lines beside it, under a single
 * mutex. Setters change the record and raise its version, and stationStatus hands out a copy for
 * front ends to draw from. A notice can go two ways: into the record, and to standard error or the
 * held queue. Functions ending in Locked expect the caller to hold statusLock; the mutex is not
 * recursive, so code holding it must not call the public functions that take it.
 */
#include "platform/station_status.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/machine.h"
#include "platform/rig_link.h"

#include <cmath>

namespace platform {

namespace {

std::mutex statusLock;
StationStatus status;
bool holding = false;              // guarded by statusLock
std::vector<std::string> held;     // guarded by statusLock

// The ports' start-up lines: printed as they come, or kept until DIDAH.CFG chose the ports.
enum class PortLines { AsTheyCome, UntilChosen };
PortLines portLines = PortLines::AsTheyCome;   // guarded by statusLock
std::vector<std::pair<std::string, std::string>> keptPortLines;  // guarded by statusLock

// Standard error, or the terminal's queue while it shows the screen. Under statusLock.
void sayLocked(const std::string& text) {
    if (holding) held.push_back(text);
    else std::fprintf(stderr, "didah: %s\n", text.c_str());
}

// Each call adds one notice, so erasing one from the front is enough to stay within keptNotices.
void queueLocked(const std::string& text, bool atOnce) {
    status.lastNotice = text;
    status.notices.push_back({text, noticeClockNs(), atOnce});
    if (status.notices.size() > keptNotices) status.notices.erase(status.notices.begin());
    ++status.version;
}

// Finds the port's binding or appends one, so ports keep the order in which they were first named.
// The pointer goes stale when another binding is appended; use it before releasing the lock.
StationStatus::Binding* bindingLocked(const std::string& port) {
    for (auto& b : status.bindings)
        if (b.port == port) return &b;
    status.bindings.push_back({port, notConnected});
    return &status.bindings.back();
}

}  // namespace

int64_t noticeClockNs() {
    // A steady clock does not jump when the time of day is set, so start times computed from
    // postedNs stay in order.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Compares with the newest notice alone: after A then B, A is said again. The inner block releases
// the lock because notice() takes it itself.
void noticeUnlessRepeated(const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(statusLock);
        if (status.lastNotice == text) return;
    }
    notice(text);
}

void notice(const std::string& text) {
    std::lock_guard<std::mutex> hold(statusLock);
    sayLocked(text);
    queueLocked(text, false);
}

void stationNotice(const std::string& text, bool atOnce) {
    std::lock_guard<std::mutex> hold(statusLock);
    queueLocked(text, atOnce);
}

void withdrawNotice(const std::string& text) {
    std::lock_guard<std::mutex> hold(statusLock);
    const size_t before = status.notices.size();
    // Drops every notice with this text from the record; a copy already held for standard error is
    // still printed at release.
    std::erase_if(status.notices, [&](const StationStatus::Notice& n) { return n.text == text; });
    if (status.notices.size() == before) return;
    // Falls back to the newest one left, so noticeUnlessRepeated can say the withdrawn text again.
    status.lastNotice = status.notices.empty() ? std::string() : status.notices.back().text;
    ++status.version;
}

void holdNotices(bool hold) {
    std::vector<std::string> release;
    {
        std::lock_guard<std::mutex> lock(statusLock);
        holding = hold;
        // The queue is taken under the lock but printed after it is released, so a slow terminal
        // does not block threads that need the record.
        if (!hold) release.swap(held);
    }
    for (const std::string& text : release) std::fprintf(stderr, "didah: %s\n", text.c_str());
}

void discardHeldNotices() {
    std::lock_guard<std::mutex> lock(statusLock);
    holding = false;
    held.clear();
}

void setInputMode(char inputMode) {
    std::lock_guard<std::mutex> hold(statusLock);
    if (status.inputMode == inputMode) return;
    status.inputMode = inputMode;
    ++status.version;
}

int64_t tickLengthNs(int delayCount) {
    // tickCostUs is in microseconds, hence the factor 1000. A zero or negative count adds nothing.
    return tickCostUs * 1000 + (delayCount > 0 ? int64_t{delayCount} * emptyPassCostNs : 0);
}

void reportUnits(int rxUnit, int txUnit, int delayCount) {
    setUnits(rxUnit, txUnit, tickLengthNs(delayCount));
    const int unit = txUnit < 0 ? -txUnit : txUnit;
    // The rig gets a whole number of WPM without the weighting sign: a unit of -20 with a
    // 5,000,000 ns tick gives 1.2e9 / 100,000,000 = 12. A unit of 0 would divide by zero and is
    // not sent.
    if (unit > 0) detail::rigKeySpeed(static_cast<int>(std::lround(1.2e9 / (unit * static_cast<double>(tickLengthNs(delayCount))))));
}

void reportTransmitting(bool transmitting) {
    // Said to the rig at every switch, as the lines are written at every switch.
    if (transmitting != stationStatus().transmitting) detail::rigTransmitting(transmitting);
    // Must follow the comparison, which needs the old value: set first, the two would already
    // agree and the rig would not be told.
    setTransmitting(transmitting);
}

StationStatus stationStatus() {
    std::lock_guard<std::mutex> hold(statusLock);
    return status;
}

void setBinding(const std::string& port, const std::string& device) {
    std::lock_guard<std::mutex> hold(statusLock);
    StationStatus::Binding& b = *bindingLocked(port);
    // The state is tested too: after a problem the device already equals notConnected, yet setting
    // notConnected must still clear the reason and advice.
    if (b.device == device && b.state.empty()) return;
    b.device = device;
    b.state.clear();
    b.advice.clear();
    b.named.clear();
    ++status.version;
}

void setBindingProblem(const std::string& port, const std::string& named, const std::string& state,
                       const std::string& advice) {
    std::lock_guard<std::mutex> hold(statusLock);
    StationStatus::Binding& b = *bindingLocked(port);
    // portPieces reports the problem from state and named; device only says that nothing is wired.
    b.device = notConnected;
    b.named = named;
    b.state = state;
    b.advice = advice;
    ++status.version;
}

void setTransmitting(bool transmitting) {
    std::lock_guard<std::mutex> hold(statusLock);
    if (status.transmitting == transmitting) return;
    status.transmitting = transmitting;
    ++status.version;
}

void setUnits(int rxUnit, int txUnit, int64_t tickNs) {
    std::lock_guard<std::mutex> hold(statusLock);
    if (status.rxUnit == rxUnit && status.txUnit == txUnit && status.tickNs == tickNs) return;
    status.rxUnit = rxUnit;
    status.txUnit = txUnit;
    status.tickNs = tickNs;
    ++status.version;
}

void setAudioInput(double toneHz, double snrDb, double levelDb) {
    std::lock_guard<std::mutex> hold(statusLock);
    status.hasAudio = true;
    status.toneHz = toneHz;
    status.snrDb = snrDb;
    status.levelDb = levelDb;
    ++status.version;
}

void resetStationStatus() {
    std::lock_guard<std::mutex> hold(statusLock);
    // The version carries on across the reset, since starting again from 0 could repeat a number a
    // front end has already drawn.
    const uint64_t version = status.version + 1;
    status = StationStatus{};
    status.version = version;
    portLines = PortLines::AsTheyCome;
    keptPortLines.clear();
}

size_t pushPrompt(const StationStatus::Prompt& prompt) {
    std::lock_guard<std::mutex> hold(statusLock);
    status.prompts.push_back(prompt);
    ++status.version;
    return status.prompts.size() - 1;
}

void setPrompt(size_t depth, const StationStatus::Prompt& prompt) {
    std::lock_guard<std::mutex> hold(statusLock);
    // A depth whose prompt has been popped is ignored.
    if (depth >= status.prompts.size()) return;
    status.prompts[depth] = prompt;
    ++status.version;
}

void popPrompt(size_t depth) {
    std::lock_guard<std::mutex> hold(statusLock);
    if (depth >= status.prompts.size()) return;
    // Drops the prompt at this depth and those nested above it: with three prompts, popPrompt(1)
    // leaves only the first, and a later popPrompt(2) does nothing.
    status.prompts.resize(depth);
    ++status.version;
}

void keyRead(const std::string& key) {
    if (key != "y" && key != "Y") return;
    std::lock_guard<std::mutex> hold(statusLock);
    if (status.prompts.empty() || status.prompts.back().yHint.empty()) return;
    queueLocked(status.prompts.back().yHint, true);
}

void holdPortLines(bool hold) {
    std::lock_guard<std::mutex> lock(statusLock);
    portLines = hold ? PortLines::UntilChosen : PortLines::AsTheyCome;
    // Lines kept so far are dropped unprinted, whichever way the switch goes.
    keptPortLines.clear();
}

void portStartupLine(const std::string& port, const std::string& text) {
    std::lock_guard<std::mutex> hold(statusLock);
    if (portLines == PortLines::UntilChosen) {
        keptPortLines.emplace_back(port, text);
        return;
    }
    sayLocked(text);
    queueLocked(text, false);
}

void choosePortsInUse(const std::string& serialPort, const std::string& parallelPort) {
    std::lock_guard<std::mutex> hold(statusLock);
    for (auto& b : status.bindings) {
        // Only ports of the same kind are compared: choosing COM2 puts COM1 out of use and leaves
        // a binding such as "audio in" as it was.
        if (b.port.rfind("COM", 0) == 0) b.inUse = b.port == serialPort;
        else if (b.port.rfind("LPT", 0) == 0) b.inUse = b.port == parallelPort;
    }
    ++status.version;
    for (const auto& [port, text] : keptPortLines) {
        // Lines kept for a port not chosen are neither printed nor queued, and the clear below
        // discards them.
        if (port != serialPort && port != parallelPort) continue;
        sayLocked(text);
        queueLocked(text, false);
    }
    keptPortLines.clear();
    portLines = PortLines::AsTheyCome;
}

void portsInUse(uint16_t comBase, uint16_t lptBase) {
    // Any other address falls back to the first port: 0x3F8 and 0x378 give COM1 and LPT1.
    choosePortsInUse(comBase == 0x2F8 ? "COM2" : "COM1", lptBase == 0x3BC ? "LPT2" : "LPT1");
}

StationPrompt::StationPrompt(std::string_view english, std::string_view yHint)
    : depth_(pushPrompt({std::string(english), std::string(yHint), false, false})), text_(english), yHint_(yHint) {}

// Also removes prompts pushed after this one, so nested prompts should end in reverse order of
// creation.
StationPrompt::~StationPrompt() { popPrompt(depth_); }

void StationPrompt::change(std::string_view english, std::string_view yHint) {
    text_ = english;
    yHint_ = yHint;
    update();
}

void StationPrompt::withNotices() {
    withNotices_ = true;
    update();
}

void StationPrompt::asReminder() {
    reminder_ = true;
    update();
}

// Writes the whole prompt again from the members, so flags set earlier survive a change of text.
void StationPrompt::update() { setPrompt(depth_, {text_, yHint_, withNotices_, reminder_}); }

}  // namespace platform
