/*
 * Works out the speaker's tone from writes to the gate and to timer channel 2, and passes each
 * change to the sound hosts and the log. write() keeps the register state and update() derives the
 * frequency from it, so a rewrite of the same values makes no new tone. After safeOutputs the
 * hosts are closed and get no more calls, though registers and log still follow the writes.
 */
#include "platform/devices/pc_speaker.h"

#include <cmath>

#include "platform/devices/port_log.h"

namespace platform {

PcSpeaker::PcSpeaker(std::vector<std::unique_ptr<SpeakerHost>> hosts, PortLog* log)
    : hosts_(std::move(hosts)), log_(log) {}

long PcSpeaker::wholeHz(double hz) { return std::lround(hz); }

uint8_t PcSpeaker::read(uint16_t port) const { return port == gatePort ? gate_ : 0xFF; }

void PcSpeaker::write(uint16_t port, uint8_t value, int64_t nowNs) {
    switch (port) {
        case gatePort:
            gate_ = value;
            break;
        case timerControlPort: {
            if ((value >> 6) != 2) return;  // another channel (or read-back): not the speaker's
            uint8_t access = (value >> 4) & 3;
            if (access == 0) return;  // counter latch: nothing to model without reads
            access_ = access;
            // A new control byte drops a half-written divisor, so the next data byte counts as the
            // low one.
            highByteNext_ = false;
            return;
        }
        case timerDataPort:
            if (access_ == 1) {
                divisor_ = value;
            } else if (access_ == 2) {
                divisor_ = static_cast<uint16_t>(value << 8);
            } else if (!highByteNext_) {
                // The low byte is only held; the old tone goes on until the high byte arrives.
                lowByte_ = value;
                highByteNext_ = true;
                return;
            } else {
                // 0xD4 then 0x05 gives 0x05D4 = 1492, a tone of about 800 Hz.
                divisor_ = static_cast<uint16_t>(lowByte_ | (value << 8));
                highByteNext_ = false;
            }
            break;
        default:
            return;
    }
    update(nowNs);
}

void PcSpeaker::update(int64_t nowNs) {
    // Both gate bits are needed for a tone; 0 Hz stands for silence.
    double hz = (gate_ & gateBits) == gateBits ? clockHz / divisor() : 0.0;
    if (hz == soundingHz_) return;
    soundingHz_ = hz;
    if (!closed_)
        for (auto& host : hosts_) host->setTone(hz, nowNs);
    long whole = wholeHz(hz);
    // The log has whole hertz, so a change of a fraction can reach the hosts without a log entry.
    if (whole != loggedHz_) {
        loggedHz_ = whole;
        if (log_) log_->speakerHz(nowNs, whole);
    }
}

// Predicts whether write() would change the tone, without touching any state. It repeats the
// decoding of write() and update(), so a change there has to be made here too.
bool PcSpeaker::changesSound(uint16_t port, uint8_t value) const {
    uint8_t gate = gate_;
    uint32_t divisor = this->divisor();
    if (port == gatePort) {
        gate = value;
    } else if (port == timerDataPort) {
        // Only the byte that completes a divisor changes the tone.
        if (access_ == 1) divisor = value;
        else if (access_ == 2) divisor = static_cast<uint32_t>(value << 8);
        else if (highByteNext_) divisor = static_cast<uint32_t>(lowByte_ | (value << 8));
        else return false;
        // A divisor of 0 counts as 65536, as in the timer chip, which also keeps the division
        // below valid.
        if (divisor == 0) divisor = 65536;
    } else {
        // A control byte changes no tone by itself; it affects how later data bytes are taken.
        return false;
    }
    const double hz = (gate & gateBits) == gateBits ? clockHz / divisor : 0.0;
    return hz != soundingHz_;
}

bool PcSpeaker::soundsAtOnce() const {
    if (closed_) return false;
    for (const auto& host : hosts_)
        if (host->soundsAtOnce()) return true;
    return false;
}

void PcSpeaker::advance(int64_t nowNs) {
    if (closed_) return;
    for (auto& host : hosts_) host->advance(nowNs);
}

void PcSpeaker::safeOutputs(int64_t nowNs) {
    if (closed_) return;
    // The gate is closed while closed_ is still false, so a sounding host gets its 0 Hz before it
    // is closed. A second call does nothing.
    write(gatePort, static_cast<uint8_t>(gate_ & ~gateBits), nowNs);
    for (auto& host : hosts_) host->close(nowNs);
    closed_ = true;
}

}  // namespace platform
