#include "platform/station_status.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

std::mutex statusLock;
StationStatus status;

}  // namespace

void notice(const std::string& text) {
    std::fprintf(stderr, "didah: %s\n", text.c_str());
    std::lock_guard<std::mutex> hold(statusLock);
    status.lastNotice = text;
    ++status.version;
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
