#include "station/skimmer/channel_decoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/machine.h"

namespace didah {

namespace {

constexpr size_t textKept = 200;
// Marks for the first unit, and between two looks at the one followed.
constexpr size_t marksForUnit = 12;
constexpr size_t marksKept = 24;
// Shorter than this (frames) is a flicker of the noise, none of the sender's marks.
constexpr uint32_t shortestMark = 3;
// A unit this far off the marks' own (a share of it) is not the sender's.
constexpr double unitOff = 0.4;
// The receiver core's range of units (frames).
constexpr int16_t lowestUnit = 6, highestUnit = 59;

// The dot of the marks (frames): the split of their sorted lengths that best parts two groups
// (in logarithms, so the ratio counts and not the speed), dashes about three dots long. 0 when
// they show no dots and dashes.
double dotOf(std::vector<uint32_t> marks) {
    std::sort(marks.begin(), marks.end());
    const size_t n = marks.size();
    if (n < 4) return 0;
    double total = 0;
    for (uint32_t m : marks) total += std::log(double(m));
    size_t best = 0;
    double bestScore = 0, prefix = 0;
    for (size_t k = 1; k < n; ++k) {
        prefix += std::log(double(marks[k - 1]));
        const double m1 = prefix / double(k), m2 = (total - prefix) / double(n - k);
        const double score = double(k) * double(n - k) * (m2 - m1) * (m2 - m1);
        if (score > bestScore) {
            bestScore = score;
            best = k;
        }
    }
    if (best == 0 || best >= n) return 0;
    double shortMean = 0, longMean = 0;
    for (size_t i = 0; i < n; ++i) (i < best ? shortMean : longMean) += double(marks[i]);
    shortMean /= double(best);
    longMean /= double(n - best);
    const double ratio = longMean / shortMean;
    if (ratio < 2.0 || ratio > 4.5) return 0;
    return 0.5 * (shortMean + longMean / 3);
}

}  // namespace

ChannelDecoder::ChannelDecoder() : core_(rx_, tracker_, tracking_, *this) {}

void ChannelDecoder::decode(uint8_t down) {
    rx_.rawSample = down;
    core_.filter();
    core_.decodeTick();
}

void ChannelDecoder::key(uint8_t down) {
    if (down != lastKey_) {
        if (lastKey_) markHeard(keyRun_);
        keyRun_ = 0;
        lastKey_ = down;
    }
    ++keyRun_;
    if (synced_) {
        decode(down);
        return;
    }
    waiting_.push_back(down);
    if (waiting_.size() > longestWait) waiting_.erase(waiting_.begin(), waiting_.begin() + long(waiting_.size() / 2));
    if (marks_.size() < marksForUnit) return;
    const double dot = dotOf(marks_);
    if (dot <= 0) return;
    // The unit is found: the receiver starts at it, and hears what came before.
    startAt(int16_t(std::clamp<long>(std::lround(dot), lowestUnit, highestUnit)), true);
}

void ChannelDecoder::markHeard(uint32_t frames) {
    if (frames < shortestMark) return;
    marks_.push_back(frames);
    if (marks_.size() > marksKept) marks_.erase(marks_.begin());
    if (!synced_ || ++marksSinceCheck_ < marksForUnit) return;
    marksSinceCheck_ = 0;
    const double dot = dotOf(marks_);
    const double unit = rx_.rxUnit;
    if (dot > 0 && std::abs(dot - unit) > unitOff * dot)
        startAt(int16_t(std::clamp<long>(std::lround(dot), lowestUnit, highestUnit)), false);
}

void ChannelDecoder::startAt(int16_t unit, bool replay) {
    synced_ = true;
    marksSinceCheck_ = 0;
    // The end of a character stays at two units: the synchronisation's reduced recognition
    // suits one sender the operator listens to, and would part the letters of a skimmed one
    // whose gaps the detector heard a little short.
    rx_ = ReceiverState{};
    rx_.rxUnit = unit;
    core_.resetForUnit();
    core_.restartTracking();
    units_.clear();
    nextUnit_ = 0;
    std::vector<uint8_t> again;
    again.swap(waiting_);
    if (replay)
        for (uint8_t k : again) decode(k);
}

void ChannelDecoder::character(std::string_view text) {
    pauseSaid_ = false;
    // "~" (a mark too long), " > " (too many elements) and an element string the table lacks
    // (shown as a blank and its elements) are characters that could not be read.
    if (text.empty() || text == "~" || text.front() == ' ') {
        word_ += '*';
        return;
    }
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 128) word_ += '*';
        else word_ += static_cast<char>(std::toupper(u));
    }
}

void ChannelDecoder::endWord() {
    if (word_.empty()) return;
    words_.push_back(word_);
    if (!text_.empty()) text_ += ' ';
    text_ += word_;
    if (text_.size() > textKept) text_.erase(0, text_.size() - textKept);
    word_.clear();
}

void ChannelDecoder::blank() { endWord(); }

void ChannelDecoder::pause() {
    endWord();
    if (!pauseSaid_) {
        paused_ = true;
        pauseSaid_ = true;
    }
}

void ChannelDecoder::finish() {
    endWord();
    paused_ = true;
}

std::vector<std::string> ChannelDecoder::takeWords(bool* paused) {
    *paused = paused_;
    paused_ = false;
    std::vector<std::string> out;
    out.swap(words_);
    return out;
}

std::string ChannelDecoder::lastText(size_t length) const {
    std::string t = text_;
    if (!word_.empty()) t += (t.empty() ? "" : " ") + word_;
    if (t.size() > length) t.erase(0, t.size() - length);
    return t;
}

void ChannelDecoder::element(int16_t signedTicks) {
    if (!synced_ || rx_.syncState != 0) return;
    int32_t sample = 0;
    if (signedTicks > 0 && signedTicks <= rx_.dashLimit) sample = signedTicks * 12;
    else if (signedTicks > rx_.dashLimit && signedTicks <= 5 * rx_.rxUnit) sample = signedTicks * 4;
    else if (signedTicks < 0 && -signedTicks < rx_.dashLimit) sample = -signedTicks * 12;
    if (sample == 0) return;
    if (units_.size() < unitSamples) units_.push_back(sample);
    else units_[nextUnit_] = sample;
    nextUnit_ = (nextUnit_ + 1) % unitSamples;
}

double ChannelDecoder::wpm() const {
    if (!synced_) return 0;
    int32_t unit12 = rx_.rxUnit * 12;
    if (units_.size() >= 8) {
        // The mean of the middle half: a broken mark or a gap inside a fade does not move it.
        std::vector<int32_t> v(units_);
        std::sort(v.begin(), v.end());
        const size_t from = v.size() / 4, to = v.size() - v.size() / 4;
        int64_t sum = 0;
        for (size_t i = from; i < to; ++i) sum += v[i];
        unit12 = int32_t(sum / int64_t(to - from));
    }
    // A unit of u ticks of a frame each: 1.2 / (u * frame) words a minute.
    return 1.2 * 12 / (double(unit12) * platform::skimmerFrameSeconds);
}

}  // namespace didah
