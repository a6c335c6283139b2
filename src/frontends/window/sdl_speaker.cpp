/*
 * Plays the speaker's tone through SDL audio. Tone changes are stamped with the steady clock and
 * handed to a synthesiser, and SDL's audio thread pulls samples from it through a callback. The
 * two threads share only that synthesiser, guarded by the device lock. Opening goes subsystem
 * first, then device, and closing runs in reverse.
 */
#include "frontends/window/sdl_speaker.h"

#include <SDL.h>

#include "frontends/window/quiet_stderr.h"
#include "frontends/window/window_link.h"
#include "dsp/tone_synth.h"

namespace window {

namespace {

constexpr int sampleRate = 48000;
// About 5 ms a buffer: short enough for a keyed sidetone to follow the key closely.
constexpr int bufferFrames = 256;
// Changes are played this long after they were made, so each falls on its own sample.
constexpr int64_t latencyNs = 2LL * bufferFrames * 1'000'000'000 / sampleRate;

class SdlSpeaker final : public platform::SpeakerHost {
public:
    SdlSpeaker() : synth_(sampleRate, latencyNs) {}
    ~SdlSpeaker() override { shut(); }

    bool open(const std::string& deviceName, std::string* why) {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *why = SDL_GetError();
            return false;
        }
        // Set before the later checks, so that when one of them fails the destructor still gives
        // the subsystem back.
        subsystem_ = true;
        SDL_AudioSpec want{}, have{};
        want.freq = sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = bufferFrames;
        want.callback = &SdlSpeaker::callback;
        want.userdata = this;
        if (!deviceName.empty() && !listed(deviceName)) {
            *why = "no sound device is named \"" + deviceName + "\" (--speaker-device=list shows the names)";
            return false;
        }
        // The last argument, 0, allows no changes: SDL converts to the card's own format itself,
        // so the callback can count on mono floats at 48000 Hz and `have` needs no look.
        device_ = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 0, &want, &have, 0);
        if (device_ == 0) {
            *why = SDL_GetError();
            return false;
        }
        // SDL opens a device paused; the callback starts running here.
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

    // The caller's time is ignored: the change is stamped with the clock the callback renders by.
    void setTone(double hz, int64_t) override {
        SDL_LockAudioDevice(device_);
        synth_.setTone(hz, steadyNowNs());
        SDL_UnlockAudioDevice(device_);
    }

    void close(int64_t) override { shut(); }
    bool soundsAtOnce() const override { return true; }

private:
    static bool listed(const std::string& name) {
        const int n = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < n; ++i)
            if (const char* listedName = SDL_GetAudioDeviceName(i, 0); listedName && name == listedName) return true;
        return false;
    }

    static void callback(void* self, Uint8* stream, int bytes) {
        auto* speaker = static_cast<SdlSpeaker*>(self);
        // One channel of 4-byte floats: 1024 bytes are 256 frames.
        const int frames = bytes / static_cast<int>(sizeof(float));
        auto* out = reinterpret_cast<float*>(stream);
        speaker->synth_.render(out, frames, steadyNowNs());
        if (const double volume = dsp::speakerVolume(); volume != 1.0)
            for (int i = 0; i < frames; ++i) out[i] = static_cast<float>(out[i] * volume);
    }

    // Reached from both close() and the destructor; the cleared fields make a second call do
    // nothing.
    void shut() {
        if (device_ != 0) {
            // The change sounds latencyNs later, 512 frames or about 10.67 ms; the wait is 10 + 10
            // = 20 ms, enough to cover it.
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

    dsp::ToneSynth synth_;
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
};

}  // namespace

std::unique_ptr<platform::SpeakerHost> openSoundCard(const std::string& deviceName, std::string* why) {
    auto speaker = std::make_unique<SdlSpeaker>();
    if (!speaker->open(deviceName, why)) return nullptr;
    return speaker;
}

std::vector<std::string> soundDeviceNames(std::string* why) {
    std::vector<std::string> names;
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *why = SDL_GetError();
        return names;
    }
    // A negative count means SDL has no list: the loop is skipped and the reason is read before
    // the subsystem closes.
    const int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    if (n < 0) *why = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

}  // namespace window
