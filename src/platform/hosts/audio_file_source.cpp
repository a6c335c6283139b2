// The audio input from a file: whatever libsndfile reads, any rate, one channel of several (the
// left one unless told), from a file, a named pipe or standard input ("-").
#include <fcntl.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/hosts/audio_source.h"

namespace platform {

namespace {

// No sound card records faster; a header that says more is damaged, and the detector's filters
// would be sized for it.
constexpr int kHighestRate = 384000;
// What is looked at to tell a silent channel: the first ten seconds (of a stream, which may be
// live, two), and no more than 4 MB.
constexpr double kLookSeconds = 10, kLookStreamSeconds = 2;
constexpr size_t kLookSamples = size_t(1) << 20;
// Silent: no sample above -80 dBFS (digital silence, or a dithered one), while another channel
// carries sound at least 20 dB louder.
constexpr float kSilentPeak = 1e-4f;
constexpr float kSoundPeak = 1e-3f;
// A stream read ahead holds at most this much (a recording piped in waits in its pipe, not
// here), and looks this often whether it is asked to stop.
constexpr double kAheadSeconds = 2;
constexpr int kStopLookMs = 50;

// The bytes of one sample of a PCM format; 0 where the size varies (a compressed one).
int bytesPerSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

class AudioFileSource final : public AudioSource {
public:
    AudioFileSource(SNDFILE* file, const SF_INFO& info, int channel, bool stream, std::string description)
        : file_(file), info_(info), channel_(size_t(channel)), stream_(stream), description_(std::move(description)) {}
    ~AudioFileSource() override {
        if (reader_.joinable()) {
            {
                std::lock_guard lock(aheadMutex_);
                stop_ = true;
            }
            roomOrStop_.notify_all();
            reader_.join();
        }
        sf_close(file_);
    }

    int sampleRate() const override { return info_.samplerate; }
    bool isFile() const override { return true; }
    size_t read(float* out, size_t max) override {
        if (!reader_.joinable()) return readNow(out, max);
        std::lock_guard lock(aheadMutex_);
        const size_t n = std::min(max, waiting_.size());
        std::copy_n(waiting_.begin(), n, out);
        waiting_.erase(waiting_.begin(), waiting_.begin() + long(n));
        if (n > 0) roomOrStop_.notify_all();
        return n;
    }
    bool moreToCome() override {
        if (!reader_.joinable()) return false;
        std::lock_guard lock(aheadMutex_);
        return !waiting_.empty() || !readerEnded_;
    }
    // A stream's length is not known (its header's is often a placeholder): it says none.
    size_t available() override {
        if (stream_ || ended_) return 0;
        return size_t(std::max<sf_count_t>(info_.frames - done_, 0));
    }
    void discard(size_t) override {}
    bool failed(std::string* why) override {
        std::lock_guard lock(aheadMutex_);
        if (error_.empty()) return false;
        if (why) *why = error_;
        return true;
    }
    std::string describe() const override { return description_; }

    // From now on the stream on `fd` is read in a thread of its own. Each read takes only what
    // the pipe holds (when the format's frame size is known), so the thread never waits inside
    // libsndfile for a writer that paused, and stops when asked.
    void readAhead(int fd) {
        const int sampleBytes = bytesPerSample(info_.format);
        const size_t frameBytes = size_t(sampleBytes) * size_t(info_.channels);
        const size_t room = size_t(kAheadSeconds * info_.samplerate);
        reader_ = std::thread([this, fd, frameBytes, room] {
            std::vector<float> block(4096);
            for (;;) {
                {
                    std::unique_lock lock(aheadMutex_);
                    roomOrStop_.wait(lock, [&] { return stop_ || waiting_.size() < room; });
                    if (stop_) break;
                }
                size_t want = block.size();
                if (earlyGiven_ >= early_.size()) {  // the start read for the channels is given first
                    pollfd p{fd, POLLIN, 0};
                    const int ready = poll(&p, 1, kStopLookMs);
                    if (ready < 0 && errno != EINTR) break;
                    if (ready <= 0) continue;
                    int waiting = 0;
                    if (frameBytes > 0 && !(p.revents & (POLLHUP | POLLERR)) && ioctl(fd, FIONREAD, &waiting) == 0) {
                        if (size_t(waiting) < frameBytes) continue;
                        want = std::min(want, size_t(waiting) / frameBytes);
                    }
                }
                const size_t got = readNow(block.data(), want);
                std::lock_guard lock(aheadMutex_);
                if (got == 0) break;
                waiting_.insert(waiting_.end(), block.begin(), block.begin() + long(got));
            }
            std::lock_guard lock(aheadMutex_);
            readerEnded_ = true;
        });
    }

private:
    // Reads now, waiting for a stream's writer if need be.
    size_t readNow(float* out, size_t max) {
        if (ended_ || max == 0) return 0;
        const auto channels = size_t(info_.channels);
        size_t given = 0;
        // What was read ahead to look at the channels goes first.
        while (given < max && earlyGiven_ < early_.size()) {
            out[given++] = early_[earlyGiven_ + channel_];
            earlyGiven_ += channels;
        }
        if (earlyGiven_ >= early_.size() && !early_.empty()) {
            early_.clear();
            early_.shrink_to_fit();
            earlyGiven_ = 0;
        }
        if (given == max) return finish(sf_count_t(given));
        const size_t want = max - given;
        sf_count_t got;
        if (channels == 1) {
            got = sf_readf_float(file_, out + given, sf_count_t(want));
        } else {
            frames_.resize(want * channels);
            got = sf_readf_float(file_, frames_.data(), sf_count_t(want));
            for (sf_count_t i = 0; i < got; ++i) out[given + size_t(i)] = frames_[size_t(i) * channels + channel_];
        }
        return finish(std::max<sf_count_t>(got, 0) + sf_count_t(given));
    }

public:
    // Reads the start of the audio ahead (kept for read()) and returns each channel's peak there.
    std::vector<float> peaksOfTheStart() {
        const auto channels = size_t(info_.channels);
        const double seconds = stream_ ? kLookStreamSeconds : kLookSeconds;
        const size_t frames =
            std::min(size_t(seconds * info_.samplerate), std::max<size_t>(kLookSamples / channels, 1));
        early_.resize(frames * channels);
        const sf_count_t got = sf_readf_float(file_, early_.data(), sf_count_t(frames));
        early_.resize(size_t(std::max<sf_count_t>(got, 0)) * channels);
        std::vector<float> peak(channels, 0.0f);
        for (size_t i = 0; i < early_.size(); ++i) peak[i % channels] = std::max(peak[i % channels], std::fabs(early_[i]));
        return peak;
    }

private:
    size_t finish(sf_count_t got) {
        if (got <= 0) {
            ended_ = true;
            if (sf_error(file_) != SF_ERR_NO_ERROR) {
                std::lock_guard lock(aheadMutex_);
                error_ = sf_strerror(file_);
            }
            return 0;
        }
        done_ += got;
        return size_t(got);
    }

    SNDFILE* file_;
    SF_INFO info_;
    size_t channel_;  // from 0
    bool stream_;
    std::string description_;
    std::vector<float> frames_;
    std::vector<float> early_;  // frames read ahead, all channels
    size_t earlyGiven_ = 0;     // of early_, the samples given
    sf_count_t done_ = 0;
    bool ended_ = false;
    std::string error_;  // guarded by aheadMutex_

    // Reading ahead: the thread's samples wait here for read().
    std::thread reader_;
    std::mutex aheadMutex_;
    std::condition_variable roomOrStop_;
    std::deque<float> waiting_;
    bool stop_ = false, readerEnded_ = false;
};

// A pipe that closes before a byte came: libsndfile would call that an unknown format. Waits
// for the first bytes (or the close) without taking any.
bool closedBeforeAnyAudio(int fd) {
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    int waiting = 0;
    return (p.revents & POLLHUP) && ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
}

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

std::string channelName(int channel) {
    if (channel <= 1) return "the left one";
    if (channel == 2) return "the right one";
    return "channel " + std::to_string(channel);
}

std::unique_ptr<AudioSource> openAudioFile(const std::string& path, std::string* why, int channel,
                                           std::string* remark, bool readAhead) {
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    struct stat st{};
    if (standardInput ? fstat(STDIN_FILENO, &st) != 0 : stat(path.c_str(), &st) != 0) {
        *why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    if (standardInput && isatty(STDIN_FILENO)) {
        *why = "-: standard input is a terminal; give it a recording (didah --audio-in=- < rec.wav)";
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        *why = path + ": is a directory, not an audio file";
        return nullptr;
    }
    if (!standardInput && access(path.c_str(), R_OK) != 0) {
        *why = path + ": cannot be read (" + std::strerror(errno) + ")";
        return nullptr;
    }
    // A pipe, a FIFO or a socket has no size until it is read; only a file can be empty here.
    const bool stream = !S_ISREG(st.st_mode);
    if (!stream && st.st_size == 0) {
        *why = path + ": the file is empty";
        return nullptr;
    }
    SF_INFO info{};
    SNDFILE* file = nullptr;
    int fd = -1;
    if (stream) {
        // A named pipe opens once a writer has it open too.
        fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            *why = path + ": " + std::strerror(errno);
            return nullptr;
        }
        if (S_ISFIFO(st.st_mode) && closedBeforeAnyAudio(fd)) {
            if (!standardInput) close(fd);
            *why = path + ": " + (standardInput ? "standard input" : "the pipe") + " closed before any audio came";
            return nullptr;
        }
        // A pipe of its own is closed with the file, and by libsndfile when it cannot be read.
        file = sf_open_fd(fd, SFM_READ, &info, standardInput ? SF_FALSE : SF_TRUE);
    } else {
        file = sf_open(path.c_str(), SFM_READ, &info);
    }
    if (!file) {
        *why = path + ": not an audio " + (stream ? "stream" : "file") + " that can be read (" + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    if ((!stream && info.frames <= 0) || info.channels < 1 || info.samplerate < 1000 ||
        info.samplerate > kHighestRate) {
        sf_close(file);
        if (!stream && info.frames <= 0) *why = path + ": holds no audio";
        else if (info.channels < 1) *why = path + ": holds no channel";
        else if (info.samplerate < 1000) *why = path + ": its sample rate is too low to hear a tone in";
        else
            *why = path + ": its header gives a sample rate of " + std::to_string(info.samplerate) +
                   " Hz; no sound card records above " + std::to_string(kHighestRate) + " Hz (a damaged header?)";
        return nullptr;
    }
    if (channel > info.channels) {
        sf_close(file);
        *why = path + ": it has " +
               (info.channels == 1 ? std::string("one channel") : std::to_string(info.channels) + " channels") +
               ", and --audio-channel asks for " + channelName(channel);
        return nullptr;
    }
    std::string d = name + " (" + formatName(info.format) + ", " + std::to_string(info.samplerate) + " Hz";
    if (info.channels > 1) d += ", " + std::to_string(info.channels) + " channels: " + channelName(channel);
    if (stream) {
        d += ", a stream)";
    } else {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, ", %.1f s)", double(info.frames) / info.samplerate);
        d += seconds;
    }
    auto source = std::make_unique<AudioFileSource>(file, info, std::max(channel, 1) - 1, stream, d);
    // Asked for no channel, the left one is heard; where that one is silent and another is not
    // (a rig's audio on the right of a stereo input), the operator is told which to ask for.
    if (info.channels > 1 && channel == 0 && remark) {
        const std::vector<float> peak = source->peaksOfTheStart();
        const auto loudest = std::max_element(peak.begin() + 1, peak.end());
        if (peak[0] < kSilentPeak && *loudest >= kSoundPeak) {
            const int other = int(loudest - peak.begin()) + 1;
            const std::string option = other == 2 ? "right" : std::to_string(other);
            *remark = name + ": its left channel is silent and " + channelName(other) +
                      " is not; --audio-channel=" + option + " hears that one";
        }
    }
    if (stream && readAhead) source->readAhead(fd);
    return source;
}

}  // namespace platform
