// A fresh machine and program state for the transmitter's tests: EGA screen, the transmit
// table, a tick of 5 ms, a port log, and scripted keys when a test needs them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontends/headless/script.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "morse/morse_tables.h"
#include "receiver/receive_step.h"
#include "state/program_state.h"
#include "station/startup_sequence.h"
#include "support/test_support.h"
#include "transmitter/port_log_reader.h"
#include "transmitter/transmit_queue.h"
#include "transmitter/transmitter.h"
#include "state/transmitter_state.h"

namespace txtest {

class TxFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MachineConfig config;
        config.portLogFile = dir_.path() + "/ports.log";
        config.startTimeSeconds = startTimeSeconds();
        testsupport::freshMachine(config);
        platform::setScreenMode(platform::ScreenMode::Ega);
        didah::fillTxCodes();
        didah::fillMorseTable();
        didah::cfg.delayCount = 300;
        // Timer channel 2 at the 800 Hz sidetone, as start-up leaves it.
        platform::outPort(0x43, 0xB6);
        platform::outPort(0x42, 0xD4);
        platform::outPort(0x42, 0x05);
        didah::bindStartupEvents();
        for (auto e : {platform::Event::F2, platform::Event::F5, platform::Event::F6,
                       platform::Event::F7, platform::Event::F8}) {
            platform::enableEvent(e, true);
        }
        platform::locate(12, 1);
        didah::recomputeReceiveThresholds();
    }
    void TearDown() override { platform::attachFrontEnd(nullptr); }

    virtual int startTimeSeconds() { return 12 * 3600; }

    // Keys and waits delivered in machine time from now on.
    void play(const std::string& script) {
        headless::Script parsed = headless::parseScript(script);
        const int64_t now = platform::machineTimeNs();
        for (auto& line : parsed.lines) line.dueNs += now;
        parsed.endNs += now;
        frontEnd_ = std::make_unique<headless::ScriptFrontEnd>(std::move(parsed));
        platform::attachFrontEnd(frontEnd_.get());
    }

    // Lets `ms` of machine time pass without ticks; events are serviced meanwhile.
    void idleFor(int64_t ms) {
        const int64_t deadline = platform::machineTimeNs() + ms * 1'000'000;
        while (platform::machineTimeNs() < deadline) {
            // A key left waiting ends the idle wait at once: step on in empty passes.
            if (!platform::idleUntil(deadline)) platform::emptyPasses(100);
        }
    }

    // Queues `text` as a pending line and transmits until its closing "@" has been fetched.
    void sendLine(const std::string& text) {
        if (didah::run.txMode == 0) didah::toggleRxTx();
        didah::tx.txLine = text;
        didah::tx.txLinePending = 1;
        didah::transmitStep();
    }

    // The port log so far (the machine's outputs are made safe and the log closed).
    std::vector<PortWrite> portLog() {
        platform::attachFrontEnd(nullptr);
        platform::emptyPasses(1000);
        const int64_t endUs = platform::machineTimeNs() / 1000;
        platform::safeOutputs();
        std::vector<PortWrite> writes;
        for (const PortWrite& w : parsePortLog(dir_.read("ports.log"))) {
            if (w.us < endUs) writes.push_back(w);
        }
        return writes;
    }

    std::string row(int r) { return platform::screenRow(r); }

    testsupport::TempDir dir_;
    std::unique_ptr<headless::ScriptFrontEnd> frontEnd_;
};

}  // namespace txtest
