#include "frontends/window/sdl_speaker.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include "frontends/window/window_link.h"
#include "platform/hosts/tone_synth.h"

namespace window {

namespace {

constexpr int sampleRate = 48000;
// About 5 ms a buffer: short enough for a keyed sidetone to follow the key closely.
constexpr int bufferFrames = 256;
// Changes are played this long after they were made, so each falls on its own sample.
constexpr int64_t latencyNs = 2LL * bufferFrames * 1'000'000'000 / sampleRate;

// The sound libraries under SDL report a missing device at length on stderr; the program says
// it once, in its own words, so their chatter is sent away while the device is opened.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

class SdlSpeaker final : public platform::SpeakerHost {
public:
    SdlSpeaker() : synth_(sampleRate, latencyNs) {}
    ~SdlSpeaker() override { shut(); }

    bool open(std::string* why) {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *why = SDL_GetError();
            return false;
        }
        subsystem_ = true;
        SDL_AudioSpec want{}, have{};
        want.freq = sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = bufferFrames;
        want.callback = &SdlSpeaker::callback;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            *why = SDL_GetError();
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    void setTone(double hz, int64_t) override {
        SDL_LockAudioDevice(device_);
        synth_.setTone(hz, steadyNowNs());
        SDL_UnlockAudioDevice(device_);
    }

    void close(int64_t) override { shut(); }

private:
    static void callback(void* self, Uint8* stream, int bytes) {
        auto* speaker = static_cast<SdlSpeaker*>(self);
        speaker->synth_.render(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)),
                               steadyNowNs());
    }

    void shut() {
        if (device_ != 0) {
            setTone(0, 0);
            // Let the tone fade along its edge rather than stop mid-wave.
            SDL_Delay(static_cast<Uint32>(latencyNs / 1'000'000 + 10));
            SDL_CloseAudioDevice(device_);
            device_ = 0;
        }
        if (subsystem_) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            subsystem_ = false;
        }
    }

    platform::ToneSynth synth_;
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
};

}  // namespace

std::unique_ptr<platform::SpeakerHost> openSoundCard(std::string* why) {
    auto speaker = std::make_unique<SdlSpeaker>();
    if (!speaker->open(why)) return nullptr;
    return speaker;
}

}  // namespace window
