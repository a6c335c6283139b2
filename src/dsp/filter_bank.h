// The channelizer: a short-time Fourier transform of the audio at 8 kHz (FFTW), 384 samples
// every 32 (a frame every 4 ms), under a Hann window. Each bin of a frame is the output of one of
// a bank of band-pass filters 20.8 Hz apart, taken at the middle of the frame's window and
// scaled so that a tone at the bin's centre reads its own amplitude. A signal between two bins is
// read from the nearer one: mixed down by its own frequency (see Channel in channel_detector.h)
// both give the same phase, so a signal that drifts across a bin's edge loses nothing.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace dsp {

using Bins = std::vector<std::complex<float>>;

class FilterBank {
public:
    static constexpr int sampleRate = 8000;
    static constexpr int hop = 32;
    static constexpr double frameSeconds = double(hop) / sampleRate;
    // The channels' bank: 384 samples (48 ms), 20.8 Hz a bin. Fifty stations in 2.6 kHz lie
    // 50 Hz apart, where 256 samples let a strong neighbour break a weak one's characters and 512
    // blur the dots of 35 WPM.
    static constexpr int size = 384;
    static constexpr int binCount = size / 2 + 1;
    static constexpr double binHz = double(sampleRate) / size;

    // A bank of `windowSize` samples (even): a longer window tells signals closer
    // together apart, at the cost of blurring the keying in time.
    explicit FilterBank(int windowSize = size);
    int windowSize() const { return size_; }
    int bins() const { return size_ / 2 + 1; }
    double hzPerBin() const { return double(sampleRate) / size_; }
    ~FilterBank();
    FilterBank(const FilterBank&) = delete;
    FilterBank& operator=(const FilterBank&) = delete;

    // Takes one sample; true when it completed a frame, which frame() then holds.
    bool push(float sample);
    const Bins& frame() const { return frame_; }
    // Frames completed so far.
    uint64_t frames() const { return frames_; }

    // A bin's gain for a tone `offsetBins` from its centre: 1 at the centre, 0.85 half-way to the
    // next bin, 0 from two bins on (the Hann window's main lobe).
    static double response(double offsetBins);

private:
    struct Fft;
    int size_;
    std::unique_ptr<Fft> fft_;
    std::vector<float> ring_, window_;
    size_t at_ = 0, filled_ = 0, sinceHop_ = 0;
    uint64_t frames_ = 0;
    Bins frame_;
};

}  // namespace dsp
