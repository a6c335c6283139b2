// The audio input from a file: whatever libsndfile reads, any rate, the left channel of several.
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/hosts/audio_source.h"

namespace platform {

namespace {

class AudioFileSource final : public AudioSource {
public:
    AudioFileSource(SNDFILE* file, const SF_INFO& info, std::string description)
        : file_(file), info_(info), description_(std::move(description)) {}
    ~AudioFileSource() override { sf_close(file_); }

    int sampleRate() const override { return info_.samplerate; }
    bool isFile() const override { return true; }
    size_t read(float* out, size_t max) override {
        if (ended_ || max == 0) return 0;
        const auto channels = size_t(info_.channels);
        if (channels == 1) {
            const sf_count_t got = sf_readf_float(file_, out, sf_count_t(max));
            return finish(got);
        }
        frames_.resize(max * channels);
        const sf_count_t got = sf_readf_float(file_, frames_.data(), sf_count_t(max));
        for (sf_count_t i = 0; i < got; ++i) out[i] = frames_[size_t(i) * channels];
        return finish(got);
    }
    size_t available() override { return ended_ ? 0 : size_t(std::max<sf_count_t>(info_.frames - done_, 0)); }
    void discard(size_t) override {}
    bool failed(std::string* why) override {
        if (error_.empty()) return false;
        if (why) *why = error_;
        return true;
    }
    std::string describe() const override { return description_; }

private:
    size_t finish(sf_count_t got) {
        if (got <= 0) {
            ended_ = true;
            if (sf_error(file_) != SF_ERR_NO_ERROR) error_ = sf_strerror(file_);
            return 0;
        }
        done_ += got;
        return size_t(got);
    }

    SNDFILE* file_;
    SF_INFO info_;
    std::string description_;
    std::vector<float> frames_;
    sf_count_t done_ = 0;
    bool ended_ = false;
    std::string error_;
};

std::string formatName(int format) {
    SF_FORMAT_INFO f{};
    f.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &f, sizeof f) == 0 && f.name) {
        const std::string name = f.name;
        return name.substr(0, name.find(' '));  // "WAV (Microsoft)" -> "WAV"
    }
    return "audio";
}

}  // namespace

std::unique_ptr<AudioSource> openAudioFile(const std::string& path, std::string* why) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0) {
        *why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = path + ": is a directory, not an audio file";
        return nullptr;
    }
    if (access(path.c_str(), R_OK) != 0) {
        *why = path + ": cannot be read (" + std::strerror(errno) + ")";
        return nullptr;
    }
    if (st.st_size == 0) {
        *why = path + ": the file is empty";
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        *why = path + ": not an audio file that can be read (" + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    if (info.frames <= 0 || info.channels < 1 || info.samplerate < 1000) {
        sf_close(file);
        *why = path + (info.frames <= 0 ? ": holds no audio" : ": its sample rate is too low to hear a tone in");
        return nullptr;
    }
    std::string d = path + " (" + formatName(info.format) + ", " + std::to_string(info.samplerate) + " Hz";
    if (info.channels > 1) d += ", " + std::to_string(info.channels) + " channels: the left one";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, ", %.1f s)", double(info.frames) / info.samplerate);
    d += seconds;
    return std::make_unique<AudioFileSource>(file, info, d);
}

}  // namespace platform
