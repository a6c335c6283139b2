#include "platform/hosts/audio_skimmer_input.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "platform/hosts/audio_input.h"
#include "platform/safe_exit.h"
#include "platform/station_status.h"

namespace platform {

namespace {

using dsp::FilterBank;

// A device is captured at the bank's own rate; the server resamples the card's.
constexpr int deviceRate = FilterBank::sampleRate;
// Two signals closer than this are one.
constexpr double sameSignalHz = 0.8 * FilterBank::binHz;
// A keyed signal's sidebands reach the bins this far from it (its neighbours at 50 Hz and the
// next ones on).
constexpr double neighbourHz = 100;
// An edge whose sidebands reach a quiet stretch of a channel at this share of its noise spoils
// the stretch; none reaches farther than this.
constexpr double edgeOverNoise = 1;
constexpr double farthestNeighbourHz = 300;
// The band's noise is taken as one over this far either side of a channel (a receiver's
// filter shapes it over hundreds of Hz); pooled every 200 ms.
constexpr double poolHz = 500;
constexpr uint64_t poolFrames = 50;
constexpr size_t poolLeast = 3;
// A channel's marks this far over its noise in its bin (0 dB in 500 Hz) say it is on a signal.
constexpr double poolOverNoise = 8;

double utcNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(now).count();
    return std::fmod(seconds, 86400.0);
}

}  // namespace

SkimmerInput::SkimmerInput(std::unique_ptr<AudioSource> source, const SkimmerInputSettings& settings)
    : source_(std::move(source)), settings_(settings),
      resampler_(source_->sampleRate(), FilterBank::sampleRate),
      finder_(settings.lowHz, settings.highHz),
      history_(size_t(historySeconds / FilterBank::frameSeconds), dsp::Bins(FilterBank::binCount)) {
    setBinding("audio in", source_->describe());
}

SkimmedChannel& SkimmerInput::entry(SkimmerBlock& block, const Channel& channel) {
    for (SkimmedChannel& c : block.channels)
        if (c.id == channel.id) return c;
    SkimmedChannel c;
    c.id = channel.id;
    c.firstFrame = int64_t(frames_);
    block.channels.push_back(std::move(c));
    return block.channels.back();
}

void SkimmerInput::frame(const dsp::Bins& bins, SkimmerBlock& block) {
    history_[historyAt_] = bins;
    historyAt_ = (historyAt_ + 1) % history_.size();
    historyFilled_ = std::min(historyFilled_ + 1, history_.size());
    for (Channel& ch : channels_) {
        SkimmedChannel& e = entry(block, ch);
        const bool down = ch.detector.execute(bins);
        e.keys.push_back(down ? 1 : 0);
        e.hz = ch.detector.hz();
        e.snr500Db = ch.detector.snr500Db();
        e.fadingDb = ch.detector.fadingDb();
        e.snrSettled = ch.detector.snrSettled();
        ch.turned = down != ch.down;
        ch.down = down;
    }
    // Each edge is heard in the bins of the channels near it, through its keying sidebands: as
    // far off as they still stand out of that channel's noise (a strong sender's reach 150 Hz).
    for (const Channel& from : channels_) {
        if (!from.turned) continue;
        const double tone = from.detector.toneBinPower();
        for (Channel& to : channels_) {
            if (&to == &from) continue;
            const double off = std::abs(to.detector.hz() - from.detector.hz());
            if (off >= farthestNeighbourHz) continue;
            const double noise = to.detector.noiseBinPower();
            const bool heard = noise > 0 ? tone * dsp::ChannelDetector::edgeLeakage(off) > edgeOverNoise * noise
                                         : off < neighbourHz;
            if (heard) to.detector.neighbourKeyed(from.detector.filterLength());
        }
    }
    // The noise is pooled over the channels near each other a few times a second: the median
    // of their own figures, once three of them have one (a channel's first clean stretches may
    // hold the edges of a neighbour not yet found). A channel that stands between two signals
    // rather than on one (its "marks" barely over the noise) hears their marks in its gaps, and
    // gives none.
    if (frames_ % poolFrames == 0) {
        std::vector<double> figures;
        for (Channel& to : channels_) {
            figures.clear();
            size_t count = 0;
            for (const Channel& from : channels_) {
                const double own = from.detector.cleanNoise();
                if (std::abs(to.detector.hz() - from.detector.hz()) > poolHz || own <= 0) continue;
                if (from.detector.toneBinPower() < poolOverNoise * dsp::ChannelDetector::binPowerOfNoise(own)) continue;
                figures.push_back(own);
                count += from.detector.cleanCount();
            }
            if (figures.size() < poolLeast) {
                to.detector.shareNoise(0, 0);
                continue;
            }
            const auto middle = figures.begin() + long(figures.size() / 2);
            std::nth_element(figures.begin(), middle, figures.end());
            to.detector.shareNoise(*middle, count);
        }
    }
    ++frames_;
    ++block.frameCount;
}

void SkimmerInput::look(SkimmerBlock& block) {
    // How far a channel is from the nearest signal the finder hears now.
    auto offSignal = [&](const Channel& ch) {
        double off = 1e9;
        for (const dsp::SignalFinder::Candidate& c : finder_.candidates()) off = std::min(off, std::abs(c.hz - ch.detector.hz()));
        return off;
    };
    // Signals no longer heard, and two channels on one signal: the one farther from the signal
    // the finder hears goes (a channel found between two close signals, at neither, gives way
    // to the one on either), the one found later when both are as near.
    std::vector<bool> drop(channels_.size(), false);
    for (size_t i = 0; i < channels_.size(); ++i) {
        if (double(channels_[i].detector.framesSinceMark()) * FilterBank::frameSeconds > silentSeconds) drop[i] = true;
        for (size_t j = 0; j < i && !drop[i]; ++j) {
            if (drop[j] || std::abs(channels_[j].detector.hz() - channels_[i].detector.hz()) >= sameSignalHz) continue;
            if (offSignal(channels_[j]) > offSignal(channels_[i]) + 0.25 * FilterBank::binHz) drop[j] = true;
            else drop[i] = true;
        }
    }
    for (size_t i = channels_.size(); i-- > 0;) {
        if (!drop[i]) continue;
        entry(block, channels_[i]).closed = true;
        channels_.erase(channels_.begin() + long(i));
    }
    for (const dsp::SignalFinder::Candidate& c : finder_.candidates()) {
        bool known = false;
        for (const Channel& ch : channels_)
            if (std::abs(ch.detector.hz() - c.hz) < sameSignalHz) known = true;
        if (known || int(channels_.size()) >= settings_.maxChannels) continue;
        Channel ch{nextId_++, dsp::ChannelDetector(c.hz), frames_};
        std::vector<const dsp::Bins*> heard;
        for (size_t i = 0; i < historyFilled_; ++i)
            heard.push_back(&history_[(historyAt_ + history_.size() - historyFilled_ + i) % history_.size()]);
        std::vector<uint8_t> keys = ch.detector.catchUp(heard);
        ch.down = !keys.empty() && keys.back() != 0;
        SkimmedChannel e;
        e.id = ch.id;
        e.firstFrame = int64_t(frames_) - int64_t(keys.size());
        e.keys = std::move(keys);
        e.hz = ch.detector.hz();
        e.snr500Db = ch.detector.snr500Db();
        e.fadingDb = ch.detector.fadingDb();
        e.snrSettled = ch.detector.snrSettled();
        block.channels.push_back(std::move(e));
        channels_.push_back(std::move(ch));
    }
}

void SkimmerInput::closeAll(SkimmerBlock& block) {
    for (const Channel& ch : channels_) entry(block, ch).closed = true;
    channels_.clear();
}

bool SkimmerInput::fill(std::vector<float>& audio) {
    float raw[8192];
    if (source_->isFile()) {
        size_t want = std::min<size_t>(std::size(raw), size_t(source_->sampleRate()));
        if (settings_.realTime) {
            // A tenth of a second at a time, each once the clock has reached it.
            want = size_t(source_->sampleRate() / 10);
            const auto due = startedAt_ + std::chrono::duration<double>(double(samplesRead_ + want) / source_->sampleRate());
            while (std::chrono::steady_clock::now() < due) {
                if (stopped_ || safe_exit::pendingTermination() != 0) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        const size_t got = source_->read(raw, want);
        if (got == 0) {
            std::string why;
            if (source_->failed(&why)) notice("skimmer: the audio could not be read to its end (" + why + ")");
            return false;
        }
        samplesRead_ += got;
        resampler_.execute(raw, got, audio);
        return true;
    }
    // A device: a tenth of a second at least, so each block is worth the work.
    const size_t least = size_t(source_->sampleRate() / 10);
    for (;;) {
        std::string why;
        if (source_->failed(&why)) {
            notice("skimmer: the audio device stopped working (" + why + ")");
            return false;
        }
        if (stopped_ || safe_exit::pendingTermination() != 0) return false;
        if (source_->available() >= least) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const size_t got = source_->read(raw, std::min(std::size(raw), source_->available()));
    resampler_.execute(raw, got, audio);
    return true;
}

bool SkimmerInput::read(SkimmerBlock& block) {
    block = SkimmerBlock{};
    block.firstFrame = int64_t(frames_);
    if (!started_) {
        started_ = true;
        startedAt_ = std::chrono::steady_clock::now();
        utcAtStart_ = source_->isFile() ? settings_.startUtcSeconds : utcNow();
        if (!source_->isFile()) source_->discard(source_->available());
    }
    block.utcSeconds = std::fmod(source_->isFile() ? utcAtStart_ + double(frames_) * FilterBank::frameSeconds
                                                   : utcNow(),
                                 86400.0);
    if (tailDone_) return false;
    std::vector<float> audio;
    if (!ended_ && (stopped_ || safe_exit::pendingTermination() != 0 || !fill(audio))) ended_ = true;
    if (ended_) {
        // The silence after the last sample, then every signal closed.
        audio.assign(size_t(tailSeconds * FilterBank::sampleRate), 0.0f);
        tailDone_ = true;
    }
    for (float x : audio) {
        // The silence after a file's end finishes the signals heard; nothing is searched in it.
        // Both banks step together, so a look follows the frame of the same moment.
        const bool searched = !ended_ && searchBank_.push(x) && finder_.execute(searchBank_.frame());
        if (bank_.push(x)) frame(bank_.frame(), block);
        if (searched) look(block);
    }
    if (tailDone_) closeAll(block);
    return true;
}

std::unique_ptr<SkimmerInput> openSkimmerInput(const std::string& source, const SkimmerInputSettings& settings,
                                               std::string* why, std::string* remark) {
    std::unique_ptr<AudioSource> audio = looksLikeAudioFile(source) ? openAudioFile(source, why, settings.channel, remark)
                                                                    : openAudioDevice(source, deviceRate, why, settings.channel);
    if (!audio) return nullptr;
    return std::make_unique<SkimmerInput>(std::move(audio), settings);
}

}  // namespace platform
