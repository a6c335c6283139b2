// State of the transmitter: queue, keying, lines, files, beacon and responder.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/machine.h"

namespace didah {

// One step of text sent by another program (the cwdaemon listener), taken when the keyer is idle.
struct RemoteItem {
    enum class Kind : uint8_t {
        Character,  // `code` goes into the queue like a typed key
        Faster,     // 2 WPM faster from here on
        Slower,     // 2 WPM slower
        HalfSpace,  // a pause of half a blank
        Tune,       // key down for `value` milliseconds
        Answer,     // `text` goes back to `value`, the sender, once everything before is keyed
    };
    Kind kind = Kind::Character;
    uint8_t code = 0;
    int32_t value = 0;
    std::string text;
};

// Operator settings of the keyer from the command line (the DOS program had none of them): the
// sidetone's timer divisor and the PTT lead time. A fresh transmitter starts from them; their
// defaults are the DOS program's behaviour.
struct KeyingOptions {
    int16_t sidetoneDivisor = 1492;  // 799.7 Hz
    int16_t pttLeadMs = 0;
};
extern KeyingOptions keyingOptions;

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

    // Text from other programs. remoteTx: a request began this transmission, which ends when
    // what was asked has been keyed (remoteTxEnded), unless PTT is held on request.
    std::deque<RemoteItem> remoteText;
    int16_t remoteTx = 0;
    int16_t remotePttHeld = 0;
    int16_t remoteTxEnded = 0;
    int16_t requestedWpm = 0;  // the speed the requests asked for (0: none yet)

    // Operator settings beyond the DOS program, which had none of them: the PIT divisor of the
    // sidetone (1492, 800 Hz) and the milliseconds between PTT on and the first element.
    int16_t sidetoneDivisor = 1492;
    int16_t pttLeadMs = 0;
    int16_t leadTicksLeft = 0;  // of the lead time, in the transmission just begun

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
