#include "platform/hosts/audio_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/runtime.h"
#include "platform/station_status.h"
#include "platform/time_base.h"

namespace platform {

namespace {

// The rate a device is captured at: the search band with room to spare, and little work.
constexpr int deviceRate = 8000;
// A backlog this long means no one listened for a while (a dialogue, a transmission; a busy
// machine that is late with its ticks catches up well within it): that
// audio is of the past and is dropped.
constexpr double staleSeconds = 0.5;
constexpr int64_t reportEveryNs = 500'000'000;

std::string hz(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f Hz", v);
    return text;
}

}  // namespace

AudioInput::AudioInput(std::unique_ptr<AudioSource> source, const AudioInputSettings& settings)
    : source_(std::move(source)), settings_(settings),
      detector_(dsp::ToneDetectorSettings{source_->sampleRate(), settings.toneHz, settings.bandwidthHz}) {
    setBinding("audio in", source_->describe());
    if (source_->isFile()) fileSeconds_ = static_cast<double>(source_->available()) / source_->sampleRate();
}

void AudioInput::start(int64_t nowNs) {
    started_ = true;
    startNs_ = lastNs_ = nowNs;
    nextReportNs_ = nowNs;
    // A device has been capturing since it was opened; what it heard before the tick loop
    // began is not the signal.
    if (!source_->isFile()) source_->discard(source_->available());
}

void AudioInput::hear(size_t count) {
    float block[4096];
    while (count > 0 && !idle_ && !fileEnded_) {
        const size_t got = source_->read(block, std::min(count, std::size(block)));
        if (got == 0) {
            // A live stream that pauses is behind, not ended: what is due is heard when it comes.
            if (source_->isFile() && !source_->moreToCome()) {
                fileEnded_ = true;
                source_->failed(&readError_);
            }
            return;
        }
        detector_.process(block, got);
        heard_ += got;
        count -= got;
    }
}

void AudioInput::playOut(int64_t nowNs, uint64_t due) {
    // The file has ended; the key line, a little behind the audio, plays what was decided.
    if (due > heard_ + idled_) {
        detector_.idle(size_t(due - heard_ - idled_));
        idled_ = due - heard_;
    }
    if (detector_.linePending() || detector_.keyDown()) return;
    // And on to where the audio ended, so the receiver hears the recording's last silence too
    // (its last character ends there) before the line is let go.
    if (double(idled_) < detector_.lineDelaySeconds() * source_->sampleRate()) return;
    endNs_ = nowNs;
    if (!readError_.empty()) {
        goIdle("audio in: " + sourceName() + " could not be read to its end (" + readError_ + "); the line is idle");
    } else {
        goIdle("audio in: " + sourceName() + " played to its end; the line is idle");
    }
}

std::string AudioInput::sourceName() const {
    return settings_.source == "-" ? "standard input" : settings_.source;
}

void AudioInput::goIdle(const std::string& why) {
    if (idle_) return;
    idle_ = true;
    notice(why);
}

bool AudioInput::markAt(int64_t nowNs) {
    if (!started_ || idle_ || nowNs < startNs_) return false;
    const double rate = source_->sampleRate();
    if (source_->isFile()) {
        const auto due = uint64_t(double(nowNs - startNs_) * rate / 1e9);
        if (due > heard_) hear(size_t(due - heard_));
        if (fileEnded_) playOut(nowNs, due);
    } else {
        std::string why;
        if (source_->failed(&why)) {
            goIdle("audio in: " + settings_.source + " stopped working (" + why + "); the line is idle");
            return false;
        }
        // A long time since the last look (a dialogue, a transmission) earns no more than a
        // look's worth: what came meanwhile is of the past.
        credit_ += double(std::min<int64_t>(nowNs - lastNs_, 20'000'000)) * 1e-9 * rate * ratio_;
        lastNs_ = nowNs;
        const double target = deviceBacklogSeconds * rate;
        size_t waiting = source_->available();
        // Machine time runs ahead of the wall clock between deadlines; the backlog covers that.
        // Should the card be late all the same, this look waits for its moment of machine time.
        if (double(waiting) < credit_) {
            detail::catchUpWithWallClock();
            waiting = source_->available();
        }
        if (double(waiting) > credit_ + staleSeconds * rate) {
            const size_t drop = waiting - size_t(target + credit_);
            source_->discard(drop);
            waiting -= drop;
            backlog_ = target;
        }
        const size_t n = std::min(waiting, size_t(std::max(credit_, 0.0)));
        hear(n);
        // Starved (the card is a little slow, or late): owe it no more than a few blocks.
        credit_ = std::min(credit_ - double(n), 0.02 * rate);
        // The backlog left after each look, smoothed over about a second of ticks, trims the
        // rate: the sound card's clock, not the machine's, sets the pace of what is heard.
        backlog_ += 0.005 * (double(waiting - n) - backlog_);
        ratio_ = 1 + std::clamp(0.5 * (backlog_ - target) / rate, -0.02, 0.02);
    }
    report(nowNs);
    return !idle_ && detector_.keyDown();
}

void AudioInput::report(int64_t nowNs) {
    if (detector_.toneVersion() != toneVersion_) {
        toneVersion_ = detector_.toneVersion();
        if (settings_.toneHz == 0) notice("audio in: tone found at " + hz(detector_.toneHz()));
    }
    if (nowNs < nextReportNs_) return;
    nextReportNs_ = nowNs + reportEveryNs;
    setAudioInput(detector_.toneHz(), detector_.snrDb(), detector_.levelDb());
}

bool AudioInput::ended(int64_t nowNs) {
    return endNs_ >= 0 && machineConfig().virtualTime && nowNs >= endNs_ + endGraceNs;
}

bool looksLikeAudioFile(const std::string& source) {
    if (source == "-") return true;  // standard input
    struct stat st{};
    if (stat(source.c_str(), &st) == 0) return true;
    if (source.find('/') != std::string::npos) return true;
    static const char* const endings[] = {".wav", ".flac", ".ogg", ".oga", ".opus", ".aif", ".aiff",
                                          ".au", ".snd", ".w64", ".caf", ".mp3", ".raw", ".voc"};
    std::string lower(source);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* e : endings) {
        const std::string end(e);
        if (lower.size() > end.size() && lower.compare(lower.size() - end.size(), end.size(), end) == 0) return true;
    }
    return false;
}

std::unique_ptr<AudioInput> openAudioInput(const AudioInputSettings& settings, std::string* why,
                                           bool* badFile) {
    *badFile = false;
    std::unique_ptr<AudioSource> source;
    std::string remark;
    if (looksLikeAudioFile(settings.source)) {
        source = openAudioFile(settings.source, why, settings.channel, &remark, settings.readStreamAhead);
        if (!source) {
            *badFile = true;
            return nullptr;
        }
    } else {
        std::string reason;
        source = openAudioDevice(settings.source, deviceRate, &reason, settings.channel);
        if (!source) {
            *why = "audio in: cannot capture from " + settings.source + " (" + reason + "); the line is idle";
            return nullptr;
        }
    }
    const double nyquist = source->sampleRate() / 2.0;
    if (settings.toneHz >= 0.9 * nyquist) {
        *why = settings.source + ": a tone of " + hz(settings.toneHz) + " is beyond what " +
               std::to_string(source->sampleRate()) + " Hz audio holds";
        *badFile = source->isFile();
        return nullptr;
    }
    std::string text = "audio in: " + source->describe() + ", tone ";
    text += settings.toneHz > 0 ? hz(settings.toneHz) : "auto (300-1500 Hz)";
    text += settings.bandwidthHz > 0 ? ", filter " + hz(settings.bandwidthHz) + " wide"
                                     : ", filter matched to the speed";
    notice(text);
    if (!remark.empty()) notice("audio in: " + remark);
    return std::make_unique<AudioInput>(std::move(source), settings);
}

}  // namespace platform
