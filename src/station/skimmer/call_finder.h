// The calls worth spotting in one signal's decoded words. Precision first: a call is spotted when
// it has been heard twice as the sender's, or once in a clean CQ ("CQ DE K1ABC K",
// "CQ TEST K1ABC TEST"). A call followed by DE is the station called, not the one sending, and counts
// for nothing; so does a word with a character the decoder could not read. A hearing between two
// words that stand beside no call in a QSO (a call picked out of a fade's debris) counts half. A call a character off
// one this signal has given more often (or was spotted with) is that call broken in a fade: it
// is not spotted.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace didah {

// Two calls a character apart: one changed, or one more in the longer ("UT8YY", "AT8YY", "T8YY").
bool lookAlike(std::string_view a, std::string_view b);

class CallFinder {
public:
    struct Found {
        std::string call;
        bool cq = false;  // the sender calls CQ (or TEST, QRZ): "CQ" in the spot, else "DE"
    };

    // `ownCall` is never spotted (the skimmer's own station on the air).
    explicit CallFinder(std::string ownCall = {}) : ownCall_(std::move(ownCall)) {}

    // A word decoded at `seconds` of audio (capitals, figures and "/"; "*" marks a character
    // that could not be read). Returns a call to spot when this word (or the one before, now
    // that this one says what it was) makes one.
    std::optional<Found> word(std::string_view word, double seconds);
    // The sender paused or the signal ended: the last word is taken as it stands.
    std::optional<Found> pause(double seconds);
    // The signal is weak (near the noise) or fades, or no longer: a call then needs three
    // hearings. Near the noise its misreadings are many more: a hearing counts only framed on
    // both sides, and a call is spotted only when heard over three times as often as any call
    // it could be a misreading of.
    void setWeak(bool weak, bool nearNoise = false) {
        weak_ = weak || nearNoise;
        nearNoise_ = nearNoise;
    }
    // Below this SNR in 500 Hz a signal is weak; its marks' levels spread over this many dB
    // (ChannelDetector::fadingDb) when it fades, where a steady one's spread 2 or 3.
    static constexpr double weakSnrDb = 3;
    static constexpr double fadingDb = 5;

    // How long a call heard once waits for its second hearing.
    static constexpr double memorySeconds = 180;
    // How long a CQ, TEST or QRZ marks the sender as calling.
    static constexpr double cqSeconds = 90;
    // A call spotted is spotted again, when heard again, after this long (as the skimmer
    // networks do for a station that stays on its frequency).
    static constexpr double respotSeconds = 600;

private:
    std::optional<Found> settle(std::string_view next, double seconds);

    std::string ownCall_;
    std::deque<std::string> words_;  // the latest words, oldest first
    std::string pending_;            // a call whose next word has not come yet
    bool pendingAnnounced_ = false;
    bool framedBefore_ = false;  // the word before it stands beside calls
    bool weak_ = false, nearNoise_ = false;
    struct Heard {
        int count = 0;  // since the last spot: 2 a hearing, 1 a hearing among debris
        int total = 0;  // while remembered
        double last = 0;
        double spottedAt = -1e9;
    };
    bool outheard(const std::string& call, const Heard& h, double seconds) const;
    std::map<std::string, Heard> heard_;
    double lastCq_ = -1e9;
};

}  // namespace didah
