// State of the transmitter: queue, keying, lines, files, beacon and responder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/machine.h"

namespace didah {

struct TransmitterState {
    // Timing.
    int16_t txUnit = 20;
    std::array<int16_t, 12> keyingWeights{120, 80, 135, 100, 120, 100, 80, 100, 65, 100, 80, 120};
    std::array<int16_t, 12> keyingDurations{20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};
    int16_t durationIndex = 0;

    // Keying of one character.
    std::array<int16_t, 128> unitPattern{};  // slots 1..unitCount
    int16_t unitCount = 0;
    int16_t unitPos = 0;
    int16_t unitTicks = 0;
    int16_t patternActive = 0;
    int16_t txKey = 0;
    int16_t txLastKey = 0;
    int16_t txRunLength = 0;

    // Counters.
    int16_t txCharCount = 0, txDotCount = 0, txDashCount = 0, txSpaceCount = 0, txUnitCount = 0;

    // Queue.
    std::array<int16_t, 201> txQueue{};
    int16_t txQueueIn = 0;
    int16_t txQueueOut = 0;
    std::string txChar;
    std::string txLine;
    int16_t txLinePending = 0;
    int16_t txEchoColumn = 40;

    // Lines and files.
    std::string memoLine;
    std::string txFileName = "DUMMY";
    std::shared_ptr<platform::InputFile> txFile;
    // 1 once the file has been read to its end: the program returns to receiving as soon as
    // the characters taken from it have all been keyed.
    int16_t fileTxEnded = 0;
    int16_t automaticTx = 0;  // the transmission was started by the beacon or the responder

    // Beacon and responder.
    int16_t responderOn = 0;
    int16_t beaconType = 0;
    int16_t beaconPeriod = 0;
    std::array<std::string, 10> beaconLines{};  // entries 1..9
    int16_t beaconLineCount = 0;
    int16_t responderMatch = 0;
    int16_t beaconIndex = 0;
    int16_t beaconPhase = 0;
    int16_t beaconMinute = 0;
    int16_t lastBeaconMinute = 0;
};

extern TransmitterState tx;

}  // namespace didah
