// The keyed tone through PulseAudio (--key-audio).
#include "platform/hosts/key_audio.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/tone_synth.h"
#include "platform/station_status.h"
#include "platform/time_base.h"

namespace platform {

namespace {

constexpr int kRate = 48000;
constexpr double kBlockSeconds = 0.005;
// Each change of the key sounds this much later, at its own sample: enough for the blocks the
// server holds, little enough for a VOX to open with the first element.
constexpr int64_t kLatencyNs = 60'000'000;

class PulseKeyAudio final : public KeyAudio {
public:
    PulseKeyAudio(pa_simple* stream, const KeyAudioSettings& settings)
        : stream_(stream), settings_(settings), synth_(kRate, kLatencyNs, 0.005) {
        writer_ = std::thread([this] { writeLoop(); });
    }
    ~PulseKeyAudio() override {
        stop_ = true;
        writer_.join();
        pa_simple_drain(stream_, nullptr);
        pa_simple_free(stream_);
    }

    void setKey(bool down, int64_t wallNs) override {
        std::lock_guard<std::mutex> hold(lock_);
        synth_.setTone(down ? settings_.toneHz : 0, wallNs);
    }

private:
    void writeLoop() {
        const int frames = static_cast<int>(kBlockSeconds * kRate);
        std::vector<float> block(static_cast<size_t>(frames));
        // The samples' own clock: block k is due at start + k blocks, whatever the writes' pace.
        const int64_t start = detail::wallNowNs();
        for (int64_t k = 0; !stop_; ++k) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                synth_.render(block.data(), frames, start + k * frames * 1'000'000'000LL / kRate);
            }
            // The synth's own level is half of full scale; the setting is the peak.
            const float gain = static_cast<float>(settings_.level / dsp::ToneSynth::amplitude);
            for (float& v : block) v *= gain;
            int error = 0;
            if (pa_simple_write(stream_, block.data(), block.size() * sizeof(float), &error) < 0) {
                notice(std::string("--key-audio: ") + settings_.sink + " stopped working (" + pa_strerror(error) +
                       "); the keyed tone is silent");
                return;
            }
        }
    }

    pa_simple* stream_;
    KeyAudioSettings settings_;
    std::mutex lock_;
    dsp::ToneSynth synth_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

}  // namespace

std::unique_ptr<KeyAudio> openKeyAudio(const KeyAudioSettings& settings, std::string* why) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = kRate;
    spec.channels = 1;
    // A short buffer: the server plays each block soon after it is written.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = static_cast<uint32_t>(0.03 * kRate * sizeof(float));
    attr.prebuf = attr.minreq = attr.fragsize = uint32_t(-1);
    int error = 0;
    const char* name = settings.sink == "default" ? nullptr : settings.sink.c_str();
    pa_simple* s = pa_simple_new(nullptr, "didah", PA_STREAM_PLAYBACK, name, "keyed tone", &spec, nullptr, &attr, &error);
    if (!s) {
        *why = pa_strerror(error);
        return nullptr;
    }
    return std::make_unique<PulseKeyAudio>(s, settings);
}

}  // namespace platform
