// One signal's decoder: a receiver core with records of its own, set to the sender's unit from
// his first dozen marks (the dots and the dashes told apart) and then following his speed. The
// keys it took until then are decoded at the unit found, so the first characters are not lost.
// Should the marks later say another unit than the one followed (the first marks were broken,
// or a neighbour's), it starts afresh at theirs. What it decodes comes
// out as words: capitals, figures and "/", with "*" for a character it could not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "receiver/receiver_core.h"
#include "receiver/receiver_reports.h"
#include "state/receiver_state.h"
#include "state/speed_tracker.h"

namespace didah {

class ChannelDecoder final : public ReceiverReports {
public:
    ChannelDecoder();
    ChannelDecoder(const ChannelDecoder&) = delete;
    ChannelDecoder& operator=(const ChannelDecoder&) = delete;

    // One frame's key (1 down).
    void key(uint8_t down);
    // The signal is no longer followed: the word in progress ends.
    void finish();

    // Words ended since the last call, oldest first; `paused` is set when the sender paused
    // after them (a gap of a long word space or more).
    std::vector<std::string> takeWords(bool* paused);
    // The latest text decoded, blanks between the words.
    std::string lastText(size_t length) const;
    bool hasUnit() const { return synced_; }
    // The sender's speed, from the unit followed (0 before the synchronisation).
    double wpm() const;

    // The longest the keys taken while synchronising are kept (frames).
    static constexpr size_t longestWait = 7500;

private:
    void element(int16_t signedTicks) override;
    void character(std::string_view text) override;
    void blank() override;
    void pause() override;
    void decode(uint8_t down);
    void endWord();
    void markHeard(uint32_t frames);
    void startAt(int16_t unit, bool replay);

    ReceiverState rx_;
    SpeedTracker tracker_;
    bool tracking_ = true;
    ReceiverCore core_;
    std::vector<uint8_t> waiting_;  // the keys since the start, until synchronised
    bool synced_ = false;
    // The latest marks' lengths in frames (flickers left out), for the unit, and the key's run.
    std::vector<uint32_t> marks_;
    size_t marksSinceCheck_ = 0;
    uint32_t keyRun_ = 0;
    uint8_t lastKey_ = 0;
    std::string word_, text_;
    std::vector<std::string> words_;
    bool paused_ = false, pauseSaid_ = false;
    // The speed: the latest dots, dashes (a third of each) and element gaps, in twelfths of a
    // tick. A detector's marks come out a little long and its gaps as much short; together they
    // give the sender's unit.
    static constexpr size_t unitSamples = 32;
    std::vector<int32_t> units_;
    size_t nextUnit_ = 0;
};

}  // namespace didah
