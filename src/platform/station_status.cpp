#include "platform/station_status.h"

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

}  // namespace

void notice(const std::string& text) {
    std::lock_guard<std::mutex> hold(statusLock);
    if (holding) held.push_back(text);
    else std::fprintf(stderr, "didah: %s\n", text.c_str());
    status.lastNotice = text;
    ++status.version;
}

void noticeUnlessRepeated(const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(statusLock);
        if (status.lastNotice == text) return;
    }
    notice(text);
}

void stationNotice(const std::string& text) {
    std::lock_guard<std::mutex> hold(statusLock);
    status.lastNotice = text;
    ++status.version;
}

void holdNotices(bool hold) {
    std::vector<std::string> release;
    {
        std::lock_guard<std::mutex> lock(statusLock);
        holding = hold;
        if (!hold) release.swap(held);
    }
    for (const std::string& text : release) std::fprintf(stderr, "didah: %s\n", text.c_str());
}

void setInputMode(char inputMode) {
    std::lock_guard<std::mutex> hold(statusLock);
    if (status.inputMode == inputMode) return;
    status.inputMode = inputMode;
    ++status.version;
}

int64_t tickLengthNs(int delayCount) {
    return tickCostUs * 1000 + (delayCount > 0 ? int64_t{delayCount} * emptyPassCostNs : 0);
}

void reportUnits(int rxUnit, int txUnit, int delayCount) {
    setUnits(rxUnit, txUnit, tickLengthNs(delayCount));
    const int unit = txUnit < 0 ? -txUnit : txUnit;
    if (unit > 0) detail::rigKeySpeed(static_cast<int>(std::lround(1.2e9 / (unit * static_cast<double>(tickLengthNs(delayCount))))));
}

void reportTransmitting(bool transmitting) {
    // Said to the rig at every switch, as the lines are written at every switch.
    if (transmitting != stationStatus().transmitting) detail::rigTransmitting(transmitting);
    setTransmitting(transmitting);
}

StationStatus stationStatus() {
    std::lock_guard<std::mutex> hold(statusLock);
    return status;
}

void setBinding(const std::string& port, const std::string& device) {
    std::lock_guard<std::mutex> hold(statusLock);
    for (auto& b : status.bindings) {
        if (b.port == port) {
            if (b.device != device) {
                b.device = device;
                ++status.version;
            }
            return;
        }
    }
    status.bindings.push_back({port, device});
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
    const uint64_t version = status.version + 1;
    status = StationStatus{};
    status.version = version;
}

}  // namespace platform
