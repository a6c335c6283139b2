/*
 * Runs the program's own receiver on the global rx and tracker records, one tick at a time: filter
 * the sample, draw it, synchronise or decode, then pay for the tick in machine time. What the core
 * finds comes back through a forwarding object to the report target installed at that moment, by
 * default the screen and the logs. A unit set other than by speed tracking goes through
 * recomputeReceiveThresholds, so that limits, trace, ruler and tracking start again from it
 * together.
 */
#include "receiver/receive_step.h"

#include "platform/machine.h"
#include "receiver/speed_sync.h"
#include "receiver/speed_tracking.h"
#include "receiver/text_output.h"
#include "state/program_state.h"
#include "state/receiver_state.h"
#include "state/speed_tracker.h"
#include "status/status_line.h"

namespace didah {

namespace {

ScreenReceiver screenAlone;
// Never null, as reportReceiverTo turns nullptr into screenAlone. The target is not owned and has
// to live for as long as it is installed.
ScreenReceiver* reports = &screenAlone;

void traceColumn() {
    const int x = run.traceX;
    if (rx.rawSample == 1) platform::pset(x, 18);
    else platform::preset(x, 18);
    if (rx.keyDown == 1) platform::pset(x, 20);
    else platform::preset(x, 20);
    run.traceX = static_cast<int16_t>(run.traceX + 1);
    if (run.traceX > 639) run.traceX = 0;
}

}  // namespace

void ScreenReceiver::element(int16_t signedTicks) { appendElement(signedTicks); }
void ScreenReceiver::character(std::string_view text) { emitCharacter(text); }
void ScreenReceiver::blank() { emitBlank(); }

void ScreenReceiver::unitTracked() { drawUnitFields(); }

void ScreenReceiver::synchronised() {
    platform::print(" ^ ");
    // The core has set only rxUnit and reducedCharEnd by now. This derives the limits and replaces
    // the short filter that was used while synchronising.
    recomputeReceiveThresholds();
}

ReceiverCore& receiverCore() {
    // Every report goes through the one installed now.
    struct Forward final : ReceiverReports {
        void element(int16_t t) override { reports->element(t); }
        void character(std::string_view text) override { reports->character(text); }
        void blank() override { reports->blank(); }
        void pause() override { reports->pause(); }
        void longSilence() override { reports->longSilence(); }
        void synchronised() override { reports->synchronised(); }
        void unitTracked() override { reports->unitTracked(); }
    };
    static Forward forward;
    static ReceiverCore core(rx, tracker, trackSpeed, forward);
    return core;
}

ScreenReceiver& receiverReports() { return *reports; }
void reportReceiverTo(ScreenReceiver* to) { reports = to ? to : &screenAlone; }

void receiveStep() {
    ReceiverCore& core = receiverCore();
    // Comes first because the trace and both branches below read the keyDown it settles.
    core.filter();
    traceColumn();
    rx.paceCount = cfg.delayCount;
    if (rx.syncState != 0) {
        core.syncTick();
    } else {
        core.decodeTick();
        screenFullTest();
    }
    // The tick's own work, then the calibrated burn; both are step boundaries for events.
    platform::tickCost();
    platform::emptyPasses(rx.paceCount);
    if (rx.paceCount > 0) rx.paceCount = 0;
}

void recomputeCharEnd() { receiverCore().recomputeCharEnd(); }
void recomputeReceiveLimits() { receiverCore().recomputeLimits(); }

void recomputeReceiveThresholds() {
    receiverCore().resetForUnit();
    // The trace begins again at column 0, where the ruler drawn next also begins.
    run.traceX = 0;
    drawTraceRuler();
    drawStatusLine();
    // Whatever set the unit (F2, F9, F10, a synchronisation), tracking goes on from it.
    if (trackSpeed) receiverCore().restartTracking();
}

// The trace moves one column per tick, so the ruler's light and dark runs let a mark's length be
// read off in units.
void drawTraceRuler() {
    int counter = 0;
    bool lit = true;
    for (int x = 0; x <= 639; ++x) {
        ++counter;
        if (counter > rx.rxUnit) {
            counter = 0;
            lit = !lit;
        }
        if (lit) platform::pset(x, 15);
        else platform::preset(x, 15);
    }
}

void syncStep() { receiverCore().syncTick(); }
void estimateUnit() { receiverCore().estimateUnit(); }

void restartSpeedTracking() { receiverCore().restartTracking(); }
// The core's bool result is dropped here and in trackGap: a change of unit or filter has already
// been reported through unitTracked.
void trackMark(int16_t length, char element) { receiverCore().trackMark(length, element); }
void trackGap(int16_t length, bool insideCharacter) { receiverCore().trackGap(length, insideCharacter); }
int32_t estimatedUnit12() { return receiverCore().estimatedUnit12(); }
int16_t usualCharGap() { return receiverCore().usualCharGap(); }

}  // namespace didah
