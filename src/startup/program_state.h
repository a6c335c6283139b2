// The program's global state: the station settings, the ports, the run state and the logs.
// Every subsystem's own record lives in its folder; resetProgramState() puts them all at their
// start values (every test starts with it).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace didah {

// The eleven DIDAH.CFG values and what start-up derives from them.
struct StationConfig {
    std::array<std::string, 12> configValue{};  // entries 1..11
    std::string callSign, opName, qth;
    int16_t delayCount = 0;
    int16_t sidetoneOff = 0;
    int16_t colourOption = 0;
    int16_t toneKeying = 0;
    std::array<std::string, 21> responderChars{};  // entries 0..20, one character each
    int16_t responderLength = 0;
    std::array<std::string, 5> predefinedLines{};  // entries 1..4
};

struct PortSet {
    uint16_t comBase = 0x3F8;
    uint16_t comLcrPort = 0x3FB, comMcrPort = 0x3FC, comMsrPort = 0x3FE;
    uint16_t lptBase = 0x378;
    uint16_t lptStatusPort = 0x379;
    uint8_t controlBits = 0;  // bit 0 key line, bit 1 PTT
    int16_t interfacePowered = 0;
    int16_t baycomMode = 0;
};

struct RunState {
    int16_t egaMode = 1;
    int16_t probingVideo = 0;
    int16_t openingConfig = 0;
    int16_t openingElementFile = 0;
    int16_t fileTxActive = 0;
    int16_t histogramBaseline = 88;
    int16_t segBaseline = 160;
    char inputMode = 0;  // '1'..'8'
    int16_t timerFlag = 0;
    int16_t calibTicks = 0;
    int16_t txMode = 0;
    int16_t traceX = 0;
};

// The three large arrays, allocated at start.
struct Logs {
    std::array<int16_t, 12011> textLog{};     // entries 1..12010 used
    int16_t textLogCount = 0;
    int16_t textLogColumn = 0;
    std::array<int16_t, 10002> elementLog{};  // ring over 0..10000
    int16_t elementLogIndex = 0;
    std::array<int16_t, 10002> fileElements{};
};

extern StationConfig cfg;
extern PortSet ports;
extern RunState run;
extern Logs logs;

// Every field of every record at its start value.
void resetProgramState();

// Appends one signed duration to the element ring (receiver, synchronisation, keyer).
inline void appendElement(int16_t value) {
    logs.elementLog[logs.elementLogIndex] = value;
    logs.elementLogIndex = static_cast<int16_t>(logs.elementLogIndex + 1);
    if (logs.elementLogIndex > 10000) logs.elementLogIndex = 0;
}

}  // namespace didah
