// The key line the detector drives, played a fixed delay behind the audio: the decisions are
// made on the envelope as it comes, but each edge is placed afterwards where the key really
// moved (see KeyingDecoder), which lies in the recent past, so the line runs that far behind.
//
// When the tone has just been found, the audio since the search began is heard after all, and
// its edges lie further back still: the line then falls behind by that much, and makes it up in
// the next long silences, each shortened to a long gap, so no mark is lost and no mark or gap
// shorter than a long gap changes its length.
#pragma once

#include <cstdint>
#include <deque>

namespace dsp {

class KeyLine {
public:
    // `delay`: how far behind the edges' time the line plays, in samples.
    explicit KeyLine(int64_t delay) : delay_(delay) {}

    // An edge at sample `at` (times only grow; an edge before the last one is put just after it).
    void push(int64_t at, bool down);
    // The line as it is `delay` samples before sample `now`, with silences of more than
    // `longGap` samples shortened while the line is behind.
    bool execute(int64_t now, int64_t longGap);
    // The line, due at sample `now`, falls back to sample `from`: the edges from there on are
    // yet to be played.
    void fallBackTo(int64_t from, int64_t now);
    void setDelay(int64_t delay) { delay_ = delay; }
    int64_t delay() const { return delay_; }
    // How far behind its delay the line is, in samples.
    int64_t behind() const { return behind_; }
    bool down() const { return down_; }
    // Edges yet to be played.
    bool pending() const { return !edges_.empty(); }
    // As created.
    void reset();

private:
    struct Edge {
        int64_t at;
        bool down;
    };
    std::deque<Edge> edges_;
    int64_t delay_;
    int64_t behind_ = 0;
    int64_t played_ = INT64_MIN;  // the sample the line has been played to
    int64_t changedAt_ = 0;       // the last edge played
    int64_t lastPushed_ = INT64_MIN;
    bool down_ = false;
};

}  // namespace dsp
