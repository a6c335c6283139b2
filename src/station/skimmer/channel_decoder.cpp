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

double ChannelDecoder::wpm() const {
    if (!synced_) return 0;
    const int32_t unit12 = core_.estimatedUnit12() > 0 ? core_.estimatedUnit12() : rx_.rxUnit * 12;
    // A unit of u ticks of a frame each: 1.2 / (u * frame) words a minute.
    return 1.2 * 12 / (double(unit12) * platform::skimmerFrameSeconds);
}

}  // namespace didah
