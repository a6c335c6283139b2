#include "station/skimmer/channel_decoder.h"

#include <algorithm>
#include <cctype>

#include "platform/machine.h"

namespace didah {

namespace {

constexpr size_t textKept = 200;

}  // namespace

ChannelDecoder::ChannelDecoder() : core_(rx_, tracker_, tracking_, *this) {
    rx_.syncState = 1;
    rx_.syncRequested = 1;
}

void ChannelDecoder::decode(uint8_t down) {
    rx_.rawSample = down;
    core_.filter();
    if (rx_.syncState != 0) core_.syncTick();
    else core_.decodeTick();
}

void ChannelDecoder::key(uint8_t down) {
    if (synced_) {
        decode(down);
        return;
    }
    waiting_.push_back(down);
    if (waiting_.size() > longestWait) waiting_.erase(waiting_.begin(), waiting_.begin() + long(waiting_.size() / 2));
    decode(down);
    if (!justSynced_) return;
    // The unit is found: the receiver starts afresh at it, and hears again what it measured.
    justSynced_ = false;
    synced_ = true;
    // The end of a character stays at two units: the synchronisation's reduced recognition
    // suits one sender the operator listens to, and would part the letters of a skimmed one
    // whose gaps the detector heard a little short.
    const int16_t unit = rx_.rxUnit;
    rx_ = ReceiverState{};
    rx_.rxUnit = unit;
    core_.resetForUnit();
    core_.restartTracking();
    std::vector<uint8_t> again;
    again.swap(waiting_);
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
