#include "platform/hosts/wav_file_speaker.h"
#include "platform/station_status.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace platform {

namespace {

constexpr int64_t nsPerSecond = 1'000'000'000;
constexpr uint32_t headerBytes = 44;
// Catching up in advance() only every few tenths of a second keeps the per-poll cost at a compare.
constexpr int64_t catchUpIntervalNs = 250'000'000;

// The number of whole samples that have passed by machine time ns (without overflow for any run
// length).
uint64_t sampleIndexAt(int64_t ns) {
    if (ns <= 0) return 0;
    auto whole = static_cast<uint64_t>(ns / nsPerSecond);
    auto part = static_cast<uint64_t>(ns % nsPerSecond);
    return whole * WavFileSpeaker::sampleRate + part * WavFileSpeaker::sampleRate / nsPerSecond;
}

void putLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

WavFileSpeaker::WavFileSpeaker(const std::string& path)
    : file_(path, "audio file"),
      oscillator_(sampleRate, edgeSeconds),
      // The RIFF sizes are 32-bit: the recording stops short of 4 GiB (about 13 hours).
      sampleLimit_((0xFFFFFFFFull - headerBytes) / 2) {
    writeHeader();
}

WavFileSpeaker::~WavFileSpeaker() {
    if (!closed_) close(lastNs_);
}

void WavFileSpeaker::writeHeader() {
    uint32_t dataBytes = static_cast<uint32_t>(samples_ * 2);
    std::string h;
    h += "RIFF";
    putLe(h, 36 + dataBytes, 4);
    h += "WAVEfmt ";
    putLe(h, 16, 4);          // fmt chunk size
    putLe(h, 1, 2);           // PCM
    putLe(h, 1, 2);           // mono
    putLe(h, sampleRate, 4);
    putLe(h, sampleRate * 2, 4);  // bytes per second
    putLe(h, 2, 2);           // bytes per frame
    putLe(h, 16, 2);          // bits per sample
    h += "data";
    putLe(h, dataBytes, 4);
    if (samples_ == 0 && !closed_)
        file_.write(h);
    else
        file_.writeAt(0, h);
}

void WavFileSpeaker::reportFailure() {
    if (reported_ || file_.error().empty()) return;
    reported_ = true;
    notice(file_.error() + "; the audio recording stops here");
}

void WavFileSpeaker::renderUntil(int64_t nowNs) {
    if (closed_ || nowNs <= lastNs_) return;
    lastNs_ = nowNs;
    renderSamples(sampleIndexAt(nowNs));
}

void WavFileSpeaker::renderSamples(uint64_t target) {
    if (target > sampleLimit_) {
        if (!reported_) {
            reported_ = true;
            notice("the audio file " + file_.path() + " is full; the recording stops here");
        }
        target = sampleLimit_;
    }
    std::array<char, 8192> chunk;
    const double peak = amplitude * dsp::speakerVolume();
    while (samples_ < target && file_.error().empty()) {
        size_t n = 0;
        for (; n < chunk.size() && samples_ < target; n += 2, ++samples_) {
            const auto s = static_cast<int16_t>(std::lround(peak * oscillator_.next()));
            auto u = static_cast<uint16_t>(s);
            chunk[n] = static_cast<char>(u & 0xFF);
            chunk[n + 1] = static_cast<char>(u >> 8);
        }
        file_.write(std::string_view(chunk.data(), n));
    }
    reportFailure();
}

void WavFileSpeaker::setTone(double hz, int64_t nowNs) {
    renderUntil(nowNs);
    // Acts from the sample that holds nowNs: the samples before it keep the old tone.
    oscillator_.setTone(hz);
    nextCatchUpNs_ = lastNs_ + catchUpIntervalNs;
}

void WavFileSpeaker::advance(int64_t nowNs) {
    if (nowNs < nextCatchUpNs_) return;
    renderUntil(nowNs);
    nextCatchUpNs_ = nowNs + catchUpIntervalNs;
}

void WavFileSpeaker::close(int64_t nowNs) {
    if (closed_) return;
    renderUntil(nowNs);
    oscillator_.setTone(0);
    // The fall takes one edge at most.
    const auto edgeSamples = static_cast<uint64_t>(std::ceil(edgeSeconds * sampleRate));
    for (uint64_t i = 0; i < edgeSamples && !oscillator_.quiet(); ++i) {
        const uint64_t before = samples_;
        renderSamples(samples_ + 1);
        if (samples_ == before) break;  // full, or the file failed
    }
    closed_ = true;
    writeHeader();
    file_.close();
    reportFailure();
}

}  // namespace platform
