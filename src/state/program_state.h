// The program's global state: the station settings, the ports, the run state and the logs. The
// subsystems' own records are beside this header; resetProgramState() puts them all at their
// start values (every test starts with it).
#pragma once

#include <array>
#include <cstddef>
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

// The capacities of the logs: the text log holds entries 1..kTextLogLast, and characters are
// stored while it holds fewer than kTextStoreLimit (the rest is room for line ends and time
// stamps); the element ring runs over slots 0..kElementRingLast; an element file gives at most
// kFileElementsMax values.
inline constexpr int16_t kTextLogLast = 12010;
inline constexpr int16_t kTextStoreLimit = 12000;
// While the automatic save of a full text log fails, the log goes on beyond its end: up to
// kTextKeptMax more entries are kept, in order, for the save that works again.
inline constexpr size_t kTextKeptMax = size_t{1} << 20;
inline constexpr int16_t kElementRingLast = 10000;
inline constexpr size_t kFileElementsMax = 10001;

// The three large arrays, allocated at start.
struct Logs {
    std::array<int16_t, kTextLogLast + 1> textLog{};         // entries 1..kTextLogLast used
    int16_t textLogCount = 0;
    int16_t textLogColumn = 0;
    // The entries after the full log while its save fails (textLogOverflowing), one byte each,
    // and how many more were lost past kTextKeptMax.
    bool textLogOverflowing = false;
    std::string textKept;
    uint64_t textKeptDropped = 0;
    std::array<int16_t, kElementRingLast + 2> elementLog{};  // ring over 0..kElementRingLast
    int16_t elementLogIndex = 0;
    std::array<int16_t, kElementRingLast + 2> fileElements{};

    // One entry at the end of the text log, as it is; false when the log has no room for it.
    bool appendEntry(int16_t code) {
        if (textLogOverflowing) {
            if (textKept.size() < kTextKeptMax) textKept.push_back(static_cast<char>(code & 0xFF));
            else ++textKeptDropped;
            return true;
        }
        if (textLogCount < 0 || textLogCount >= kTextLogLast) return false;
        textLogCount = static_cast<int16_t>(textLogCount + 1);
        textLog[static_cast<size_t>(textLogCount)] = code;
        return true;
    }
    // One character of text: after 79 of them a line end (CR LF) follows. Callers keep the count
    // below kTextStoreLimit; the guard only protects the array.
    void appendText(int16_t code) {
        if (!textLogOverflowing && (textLogCount < 0 || textLogCount > kTextLogLast - 3)) return;
        appendEntry(code);
        textLogColumn = static_cast<int16_t>(textLogColumn + 1);
        if (textLogColumn > 79) {
            textLogColumn = 1;
            appendEntry(13);
            appendEntry(10);
        }
    }
    // The text log and what it kept beyond its end, emptied (a save worked, or the operator
    // chose not to save).
    void emptyText() {
        textLogCount = 0;
        textLogOverflowing = false;
        textKept.clear();
        textKeptDropped = 0;
    }
    // One signed duration in the element ring (receiver, synchronisation, keyer).
    void appendElement(int16_t value) {
        elementLog[static_cast<size_t>(elementLogIndex)] = value;
        elementLogIndex = static_cast<int16_t>(elementLogIndex + 1);
        if (elementLogIndex > kElementRingLast) elementLogIndex = 0;
    }
};

extern StationConfig cfg;
extern PortSet ports;
extern RunState run;
extern Logs logs;

// Every field of every record at its start value.
void resetProgramState();

// One signed duration in the element ring: the shared log of what was received and sent.
inline void appendElement(int16_t value) { logs.appendElement(value); }

}  // namespace didah
