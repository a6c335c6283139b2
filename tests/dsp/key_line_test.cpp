// The key line played behind the audio: each edge its delay after where it was placed; an edge
// placed before the last one just after it; after a fall back (the search's audio heard after
// all), every mark and every gap up to a long one kept, the lag made up in the long silences.
#include "dsp/key_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using dsp::KeyLine;

struct Interval {
    int64_t start, end;
    bool operator==(const Interval&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Interval& i) { return out << i.start << "-" << i.end; }

// Plays the line sample by sample from `from` to `to` (exclusive), noting its marks; `pushes`
// are the edges decided at each sample (pushed before that sample is played).
struct Player {
    KeyLine& line;
    int64_t longGap;
    std::vector<Interval> marks;
    bool down = false;
    int64_t since = 0;
    void play(int64_t from, int64_t to) {
        for (int64_t now = from; now < to; ++now) {
            if (line.execute(now, longGap) != down) {
                if (down) marks.push_back({since, now});
                down = !down;
                since = now;
            }
        }
    }
};

TEST(KeyLine, EdgesPlayTheirDelayAfterWhereTheyWerePlaced) {
    KeyLine line(30);
    Player p{line, 1000, {}};
    // Decided later than they happened (the ramp, the hold), but never later than the delay.
    p.play(0, 120);
    line.push(100, true);
    p.play(120, 220);
    line.push(200, false);
    line.push(260, true);
    p.play(220, 290);
    line.push(280, false);
    p.play(290, 400);
    EXPECT_EQ(p.marks, (std::vector<Interval>{{130, 230}, {290, 310}}));
    EXPECT_FALSE(line.pending());
    EXPECT_EQ(line.behind(), 0);
}

TEST(KeyLine, AnEdgePlacedBeforeTheLastIsPutJustAfterIt) {
    KeyLine line(10);
    Player p{line, 1000, {}};
    line.push(100, true);
    line.push(90, false);  // a mark placed as ending before it began: one sample long
    line.push(150, true);
    line.push(170, false);
    p.play(0, 300);
    EXPECT_EQ(p.marks, (std::vector<Interval>{{110, 111}, {160, 180}}));
}

TEST(KeyLine, AfterAFallBackNoMarkIsLostAndTheLagGoesInTheLongSilences) {
    constexpr int64_t kDelay = 20, kLongGap = 200;
    KeyLine line(kDelay);
    Player p{line, kLongGap, {}};
    p.play(0, 1000);
    // At 1000 the audio since 400 is heard again: its edges lie 600 samples back.
    line.fallBackTo(400, 1000);
    EXPECT_EQ(line.behind(), 1000 - kDelay - 400);
    const std::vector<Interval> sent = {{500, 560}, {620, 800}, {860, 920},  // a character
                                        {1400, 1460},                        // after a long silence
                                        {1520, 1580}, {2600, 2660}, {2720, 2900}};
    for (const Interval& m : sent) {
        line.push(m.start, true);
        line.push(m.end, false);
    }
    p.play(1000, 6000);
    ASSERT_EQ(p.marks.size(), sent.size()) << testing::PrintToString(p.marks);
    for (size_t i = 0; i + 1 < sent.size(); ++i) {
        SCOPED_TRACE(i);
        // Every mark keeps its length, and every gap up to a long one.
        EXPECT_EQ(p.marks[i].end - p.marks[i].start, sent[i].end - sent[i].start);
        const int64_t gap = sent[i + 1].start - sent[i].end, played = p.marks[i + 1].start - p.marks[i].end;
        if (gap <= kLongGap) EXPECT_EQ(played, gap);
        else EXPECT_GE(played, kLongGap);
        EXPECT_LE(played, gap);
    }
    // The lag is made up: the last marks play at the delay again.
    EXPECT_EQ(line.behind(), 0);
    EXPECT_EQ(p.marks.back(), (Interval{2900 - 180 + kDelay, 2900 + kDelay}));
    // The first mark plays at once, not after the lag.
    EXPECT_EQ(p.marks.front().start, 1000);
}

TEST(KeyLine, AResetForgetsTheEdgesAndTheLag) {
    KeyLine line(10);
    line.fallBackTo(0, 500);
    line.push(100, true);
    line.execute(600, 100);
    EXPECT_TRUE(line.down());
    line.reset();
    EXPECT_FALSE(line.down());
    EXPECT_FALSE(line.pending());
    EXPECT_EQ(line.behind(), 0);
    line.push(50, true);  // times start afresh
    line.push(60, false);
    EXPECT_TRUE(line.execute(60, 100));
    EXPECT_FALSE(line.execute(70, 100));
}

}  // namespace
