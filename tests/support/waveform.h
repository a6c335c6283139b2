// Reading and measuring the speaker's recordings (16-bit mono WAV files) in the tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace testsupport {

inline uint32_t littleEndian(const std::string& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}

// The header fields of a canonical 44-byte WAV header and the 16-bit samples after it; the
// caller checks the fields it cares about.
struct Wav {
    std::string riff, wave, data;
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0, riffSize = 0, dataSize = 0;
    std::vector<int16_t> samples;
};

inline Wav parseWav(const std::string& bytes) {
    Wav w;
    if (bytes.size() < 44) return w;
    w.riff = bytes.substr(0, 4);
    w.wave = bytes.substr(8, 8);
    w.data = bytes.substr(36, 4);
    w.riffSize = littleEndian(bytes, 4, 4);
    w.format = static_cast<uint16_t>(littleEndian(bytes, 20, 2));
    w.channels = static_cast<uint16_t>(littleEndian(bytes, 22, 2));
    w.rate = littleEndian(bytes, 24, 4);
    w.bits = static_cast<uint16_t>(littleEndian(bytes, 34, 2));
    w.dataSize = littleEndian(bytes, 40, 4);
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        w.samples.push_back(static_cast<int16_t>(littleEndian(bytes, i, 2)));
    return w;
}

// Upward zero crossings in [from, to): one per period of a tone.
inline int upwardCrossings(const std::vector<int16_t>& s, size_t from, size_t to) {
    int n = 0;
    for (size_t i = from + 1; i < to; ++i) n += s[i - 1] < 0 && s[i] >= 0;
    return n;
}

inline int peakIn(const std::vector<int16_t>& s, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) peak = std::max(peak, std::abs(int{s[i]}));
    return peak;
}

inline int largestStep(const std::vector<int16_t>& s) {
    int step = 0;
    for (size_t i = 1; i < s.size(); ++i) step = std::max(step, std::abs(s[i] - s[i - 1]));
    return step;
}

// The furthest a sine of hz at `amplitude` moves in one sample while its level rides a
// raised-cosine edge of edgeSeconds, plus a step of rounding: a hard edge moves much further.
inline double steepestStep(double hz, double amplitude, double edgeSeconds, double sampleRate) {
    return amplitude * (2 * std::numbers::pi * hz + std::numbers::pi / (2 * edgeSeconds)) / sampleRate + 1;
}

}  // namespace testsupport
