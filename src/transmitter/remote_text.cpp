#include "transmitter/remote_text.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/machine.h"
#include "state/program_state.h"
#include "transmitter/keyer.h"
#include "transmitter/transmit_queue.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace didah {

namespace {

constexpr int kSlowestWpm = 4;
constexpr int kFastestWpm = 60;
constexpr int kWpmStep = 2;
// A tune is keyed in patterns of at most this many key-down slots, back to back.
constexpr int kTuneSlotsAtOnce = 100;

double tickMs() { return (platform::tickCostUs * 1000.0 + std::max<int>(cfg.delayCount, 0) * platform::emptyPassCostNs) / 1e6; }

void stepSpeed(int direction) {
    // The speed asked for is kept, so steps that are too small to move the unit add up.
    if (tx.requestedWpm == 0 || unitForWpm(tx.requestedWpm) != tx.txUnit) tx.requestedWpm = static_cast<int16_t>(wpmForUnit(tx.txUnit));
    setRequestedWpm(std::clamp(tx.requestedWpm + direction * kWpmStep, kSlowestWpm, kFastestWpm));
}

// Key down for the milliseconds left of a tune (`value`), a pattern at a time; false when not
// even one unit is left. The last pattern ends with the key up.
bool keyTune(RemoteItem& item, bool first) {
    // A unit is its counting passes and the short pass that advances to the next slot.
    const double unitMs = std::max<int>(tx.txUnit, 1) * tickMs() + platform::tickCostUs / 1000.0;
    // Every pattern after the first holds the key down through its lead-in unit as well.
    int slots = static_cast<int>(item.value / unitMs) - (first ? 0 : 1);
    if (slots <= 0) return false;
    slots = std::min(slots, kTuneSlotsAtOnce);
    item.value -= static_cast<int32_t>((slots + (first ? 0 : 1)) * unitMs);
    const bool last = static_cast<int>(item.value / unitMs) < 2;
    buildPlainPattern(static_cast<int16_t>(slots), last ? 1 : 0);
    if (last) item.value = 0;
    return true;
}

}  // namespace

bool remoteTextWaiting() { return !tx.remoteText.empty(); }

int16_t unitForWpm(int wpm) {
    const double unit = 1200.0 / (std::max(wpm, 1) * tickMs());
    return static_cast<int16_t>(std::clamp(std::lround(unit), 1L, 99L));
}

int wpmForUnit(int unit) { return static_cast<int>(std::lround(1200.0 / (std::max(unit, 1) * tickMs()))); }

void setRequestedWpm(int wpm) {
    tx.requestedWpm = static_cast<int16_t>(wpm);
    tx.txUnit = unitForWpm(wpm);
    applyTxUnit();
}

void remoteSource() {
    tx.txChar.clear();
    if (txQueueWaiting() > 0 || tx.patternActive == 1) return;
    while (!tx.remoteText.empty()) {
        RemoteItem& item = tx.remoteText.front();
        switch (item.kind) {
            case RemoteItem::Kind::Character:
                tx.txChar.assign(1, static_cast<char>(item.code));
                tx.remoteText.pop_front();
                break;
            case RemoteItem::Kind::Faster:
            case RemoteItem::Kind::Slower:
                stepSpeed(item.kind == RemoteItem::Kind::Faster ? 1 : -1);
                tx.remoteText.pop_front();
                continue;
            case RemoteItem::Kind::Answer:
                platform::answerRequest(item.value, item.text);
                tx.remoteText.pop_front();
                continue;
            case RemoteItem::Kind::HalfSpace:
                // Half a blank: the blank is nine silent units with its lead-in, this is four.
                buildPlainPattern(0, 3);
                tx.remoteText.pop_front();
                break;
            case RemoteItem::Kind::Tune: {
                const bool first = item.code == 0;
                item.code = 1;  // under way
                if (!keyTune(item, first)) {
                    tx.remoteText.pop_front();
                    continue;
                }
                if (item.value <= 0) tx.remoteText.pop_front();
                break;
            }
        }
        break;
    }
    if (tx.remoteText.empty() && tx.remoteTx == 1 && tx.remotePttHeld == 0) tx.remoteTxEnded = 1;
    enqueueChar();
}

void cutKeyingShort() {
    platform::sentTextDropped();
    tx.patternActive = 0;
    tx.unitPos = tx.unitCount;
    if (tx.txKey == 1) {
        tx.txKey = 0;
        // The mark cut short goes into the element log as long as it lasted.
        appendElement(tx.txRunLength);
        tx.txLastKey = 0;
        tx.txRunLength = 0;
    }
    if (run.txMode == 1) writeKeyingOutputs();
}

}  // namespace didah
