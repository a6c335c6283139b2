// The audio input from a sound card through PulseAudio (or PipeWire's PulseAudio server): a
// thread reads 20 ms blocks, mono at the rate asked for (the server resamples the card's own and
// mixes its channels, or gives them all and one is kept), into a ring that the tick side empties. Blocks of that length keep the server, its client
// thread and this one to 50 wake-ups a second each.
#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/hosts/audio_source.h"

namespace platform {

namespace {

constexpr double blockSeconds = 0.02;
constexpr double ringSeconds = 4.0;

class AudioDeviceSource final : public AudioSource {
public:
    AudioDeviceSource(pa_simple* stream, int rate, int channels, int kept, std::string description)
        : stream_(stream), rate_(rate), channels_(size_t(channels)), kept_(size_t(kept)),
          description_(std::move(description)), ring_(size_t(ringSeconds * rate)) {
        reader_ = std::thread([this] { readLoop(); });
    }
    ~AudioDeviceSource() override {
        stop_ = true;
        reader_.join();
        pa_simple_free(stream_);
    }

    int sampleRate() const override { return rate_; }
    bool isFile() const override { return false; }
    size_t read(float* out, size_t max) override {
        std::lock_guard<std::mutex> hold(lock_);
        const size_t n = std::min(max, count_);
        for (size_t i = 0; i < n; ++i) out[i] = ring_[(head_ + i) % ring_.size()];
        head_ = (head_ + n) % ring_.size();
        count_ -= n;
        return n;
    }
    size_t available() override {
        std::lock_guard<std::mutex> hold(lock_);
        return count_;
    }
    void discard(size_t count) override {
        std::lock_guard<std::mutex> hold(lock_);
        const size_t n = std::min(count, count_);
        head_ = (head_ + n) % ring_.size();
        count_ -= n;
    }
    bool failed(std::string* why) override {
        if (!failed_) return false;
        std::lock_guard<std::mutex> hold(lock_);
        if (why) *why = error_;
        return true;
    }
    std::string describe() const override { return description_; }

private:
    void readLoop() {
        std::vector<float> block(std::max<size_t>(1, size_t(blockSeconds * rate_)) * channels_);
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(stream_, block.data(), block.size() * sizeof(float), &error) < 0) {
                std::lock_guard<std::mutex> hold(lock_);
                error_ = pa_strerror(error);
                failed_ = true;
                return;
            }
            std::lock_guard<std::mutex> hold(lock_);
            for (size_t frame = kept_; frame < block.size(); frame += channels_) {
                const float v = block[frame];
                ring_[(head_ + count_) % ring_.size()] = v;
                if (count_ < ring_.size()) {
                    ++count_;
                } else {
                    head_ = (head_ + 1) % ring_.size();  // nobody listened: the oldest goes
                }
            }
        }
    }

    pa_simple* stream_;
    int rate_;
    size_t channels_, kept_;  // the frames' channels, and the one heard (from 0)
    std::string description_;
    std::thread reader_;
    std::atomic<bool> stop_{false}, failed_{false};
    std::mutex lock_;
    std::vector<float> ring_;
    size_t head_ = 0, count_ = 0;
    std::string error_;
};

}  // namespace

std::unique_ptr<AudioSource> openAudioDevice(const std::string& device, int rate, std::string* why, int channel) {
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = uint32_t(rate);
    // One channel asked for: the card's channels in the server's usual order (left, right, ...),
    // at least two, so that the left one is the card's left and not a mix.
    spec.channels = uint8_t(channel > 0 ? std::max(channel, 2) : 1);
    pa_channel_map map{};
    pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    // Fragments of a block: the capture latency is a block.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(blockSeconds * rate) * uint32_t(sizeof(float));
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
    int error = 0;
    const char* name = device == "default" ? nullptr : device.c_str();
    attr.fragsize *= spec.channels;
    pa_simple* s = pa_simple_new(nullptr, "didah", PA_STREAM_RECORD, name, "Morse receiver", &spec,
                                 &map, &attr, &error);
    if (!s) {
        *why = pa_strerror(error);
        return nullptr;
    }
    std::string d = "PulseAudio source " + device + " (" + std::to_string(rate) + " Hz";
    if (channel > 0) d += ", " + channelName(channel);
    return std::make_unique<AudioDeviceSource>(s, rate, spec.channels, std::max(channel, 1) - 1, d + ")");
}

namespace {

// One list from the sound server: sources or sinks, each as its name and description.
template <class Info>
using InfoCallback = void (*)(pa_context*, const Info*, int, void*);

template <class Info, class Ask>
bool listFromServer(std::vector<std::pair<std::string, std::string>>* devices, std::string* why, Ask ask) {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "didah");
    struct State {
        std::vector<std::pair<std::string, std::string>>* devices;
        bool done = false, ok = false;
    } state{devices};
    bool connected = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    pa_operation* op = nullptr;
    while (connected && !state.done) {
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
        const pa_context_state_t cs = pa_context_get_state(context);
        if (cs == PA_CONTEXT_FAILED || cs == PA_CONTEXT_TERMINATED) break;
        if (cs == PA_CONTEXT_READY && !op) {
            const InfoCallback<Info> each = [](pa_context*, const Info* info, int eol, void* data) {
                auto* st = static_cast<State*>(data);
                if (eol) {
                    st->done = true;
                    st->ok = eol > 0;
                    return;
                }
                st->devices->emplace_back(info->name, info->description ? info->description : "");
            };
            op = ask(context, each, &state);
        }
    }
    if (!state.ok) *why = pa_strerror(pa_context_errno(context));
    if (op) pa_operation_unref(op);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return state.ok;
}

}  // namespace

bool listAudioDevices(std::vector<std::pair<std::string, std::string>>* devices, std::string* why) {
    return listFromServer<pa_source_info>(devices, why, [](pa_context* c, auto each, void* data) {
        return pa_context_get_source_info_list(c, each, data);
    });
}

bool listPlaybackDevices(std::vector<std::pair<std::string, std::string>>* devices, std::string* why) {
    return listFromServer<pa_sink_info>(devices, why, [](pa_context* c, auto each, void* data) {
        return pa_context_get_sink_info_list(c, each, data);
    });
}

}  // namespace platform
