// The audio input from a sound card through PulseAudio (or PipeWire's PulseAudio server), mono
// at the rate asked for (the server resamples the card's own and mixes its channels, or gives
// them all and one is kept). The server sends 40 ms fragments over its socket; no thread of
// ours or of the client library waits for them: whoever asks what has arrived takes them then,
// in its own wake-up, and between two looks the socket and the server's queue hold them.
#include <pulse/error.h>
#include <pulse/pulseaudio.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/hosts/audio_source.h"
#include "platform/hosts/audio_pulse_loop.h"

namespace platform {

namespace {

// 40 ms: half the wake-ups of 20 ms for the server and this side, and the delay it adds is
// small beside the keying decoder's half second.
constexpr double blockSeconds = 0.04;
constexpr double ringSeconds = 4.0;
constexpr int64_t takeSpacingNs = 1'000'000;

// A connection to the server on a main loop of its own, iterated only by its user.
struct Connection {
    PulsePollLoop loop;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;

    ~Connection() {
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
    }
    bool broken() const {
        const pa_context_state_t c = pa_context_get_state(context);
        if (c == PA_CONTEXT_FAILED || c == PA_CONTEXT_TERMINATED) return true;
        if (!stream) return false;
        const pa_stream_state_t s = pa_stream_get_state(stream);
        return s == PA_STREAM_FAILED || s == PA_STREAM_TERMINATED;
    }
    std::string error() const {
        const int e = pa_context_errno(context);
        return pa_strerror(e ? e : PA_ERR_CONNECTIONTERMINATED);
    }
};

class AudioDeviceSource final : public AudioSource {
public:
    AudioDeviceSource(Connection* connection, int rate, int channels, int kept, std::string description)
        : pa_(connection), rate_(rate), channels_(size_t(channels)), kept_(size_t(kept)),
          description_(std::move(description)), ring_(size_t(ringSeconds * rate)) {
        pa_stream_set_read_callback(pa_->stream, &AudioDeviceSource::arrived, this);
    }
    ~AudioDeviceSource() override {
        pa_stream_set_read_callback(pa_->stream, nullptr, nullptr);
        delete pa_;
    }

    int sampleRate() const override { return rate_; }
    bool isFile() const override { return false; }
    size_t read(float* out, size_t max) override {
        if (count_ < max) take();
        const size_t n = std::min(max, count_);
        for (size_t i = 0; i < n; ++i) out[i] = ring_[(head_ + i) % ring_.size()];
        head_ = (head_ + n) % ring_.size();
        count_ -= n;
        return n;
    }
    size_t available() override {
        take();
        return count_;
    }
    void discard(size_t count) override {
        const size_t n = std::min(count, count_);
        head_ = (head_ + n) % ring_.size();
        count_ -= n;
    }
    bool failed(std::string* why) override {
        if (!failed_) return false;
        if (why) *why = error_;
        return true;
    }
    std::string describe() const override { return description_; }

private:
    // What the server has sent since the last look, without waiting: each fragment on the socket
    // is dispatched to arrived(). A few rounds at most, so a flood never holds up the caller.
    // The looks of one wake-up come microseconds apart; the first takes what has come for all.
    void take() {
        if (failed_) return;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const int64_t now = int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
        if (now - lastTakeNs_ < takeSpacingNs) return;
        lastTakeNs_ = now;
        for (int round = 0; round < 16; ++round) {
            if (pa_->loop.iterate(0) <= 0) break;
        }
        if (pa_->broken()) {
            error_ = pa_->error();
            failed_ = true;
        }
    }

    // Called with what has come; each peek gives one of the server's memory blocks.
    static void arrived(pa_stream* stream, size_t readable, void* data) {
        auto* self = static_cast<AudioDeviceSource*>(data);
        while (readable > 0) {
            const void* bytes = nullptr;
            size_t length = 0;
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) return;
            // A hole (the server lost some of the capture) is heard as the silence it was.
            self->append(static_cast<const float*>(bytes), length / sizeof(float));
            pa_stream_drop(stream);
            readable -= std::min(readable, length);
        }
    }
    void append(const float* samples, size_t values) {
        const size_t size = ring_.size();
        for (size_t frame = kept_; frame < values; frame += channels_) {
            ring_[(head_ + count_) % size] = samples ? samples[frame] : 0.0f;
            if (count_ < size) {
                ++count_;
            } else {
                head_ = (head_ + 1) % size;  // nobody listened: the oldest goes
            }
        }
    }

    Connection* pa_;
    int rate_;
    size_t channels_, kept_;  // the frames' channels, and the one heard (from 0)
    std::string description_;
    bool failed_ = false;
    std::string error_;
    int64_t lastTakeNs_ = INT64_MIN / 2;
    std::vector<float> ring_;
    size_t head_ = 0, count_ = 0;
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
    attr.fragsize = uint32_t(blockSeconds * rate) * uint32_t(sizeof(float)) * spec.channels;
    attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);

    auto pa = std::make_unique<Connection>();
    pa->context = pa_context_new(pa->loop.api(), "didah");
    const auto fail = [&]() -> std::unique_ptr<AudioSource> {
        *why = pa->error();
        return nullptr;
    };
    if (pa_context_connect(pa->context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) return fail();
    // Opening waits for the server, as a blocking connection would.
    for (;;) {
        const pa_context_state_t s = pa_context_get_state(pa->context);
        if (s == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(s) || pa->loop.iterate(-1) < 0) return fail();
    }
    pa->stream = pa_stream_new(pa->context, "Morse receiver", &spec, &map);
    if (!pa->stream) return fail();
    const char* name = device == "default" ? nullptr : device.c_str();
    if (pa_stream_connect_record(pa->stream, name, &attr, PA_STREAM_ADJUST_LATENCY) < 0) return fail();
    for (;;) {
        const pa_stream_state_t s = pa_stream_get_state(pa->stream);
        if (s == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(s) || pa->loop.iterate(-1) < 0) return fail();
    }
    std::string d = "PulseAudio source " + device + " (" + std::to_string(rate) + " Hz";
    if (channel > 0) d += ", " + channelName(channel);
    return std::make_unique<AudioDeviceSource>(pa.release(), rate, spec.channels, std::max(channel, 1) - 1, d + ")");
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
