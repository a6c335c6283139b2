/*
 * Holds one process-wide record behind a mutex: showSkimmer replaces both lists and raises the
 * version under the lock, and skimmerView copies them under it, so a reader cannot get half a
 * change.
 */
#include "platform/skimmer_view.h"

#include <mutex>

#include "platform/machine.h"

namespace platform {

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

SkimmerView& record() {
    static SkimmerView v;
    return v;
}

}  // namespace

void showSkimmer(const std::vector<std::string>& signals, const std::vector<std::string>& spots) {
    std::lock_guard<std::mutex> hold(lock());
    record().signals = signals;
    record().spots = spots;
    ++record().version;
}

SkimmerView skimmerView() {
    std::lock_guard<std::mutex> hold(lock());
    return record();
}

}  // namespace platform
