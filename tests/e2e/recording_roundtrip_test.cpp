// A received signal saved with Esc and read back in mode 8 decodes to the same text.
#include <gtest/gtest.h>

#include <string>

#include "recording/recording_e2e.h"

using namespace recordingtest;

namespace {

// The tick loop starts after the mode page's pause of 20000 empty passes (300 ms).
constexpr int kLoopStartMs = 300;

std::string expectedLiveElements(const std::vector<int16_t>& signal) {
    // The persistence filter (5 ticks at a unit of 20) delays both edges of every mark alike, so
    // only the first silence, counted from the first tick, comes out 5 ticks longer.
    std::string text = didah::elementText(static_cast<int16_t>(signal[0] - 5));
    for (size_t i = 1; i < signal.size(); ++i) text += didah::elementText(signal[i]);
    return text;
}

}  // namespace

TEST(RecordingRoundTrip, SavedInModeOneAndReplayedInModeEight) {
    testsupport::TempDir dir;
    const std::string text = "CQ DE I0ABC";
    const std::vector<int16_t> signal = morseSignal(text);
    dir.write("signal.cwe", didah::elementsText(signal));

    // Esc 300 ms after the last mark: its character is decoded (after 40 + 5 ticks) and the first
    // blank (after 81 + 5) has not come yet.
    const int escMs = kLoopStartMs + signalTicks(signal) * 5 + 300;
    const RunResult live = runScript(dir,
                               "key Space\nkey 1\nwait " + std::to_string(escMs) +
                                   "\nsnapshot live.snap\nkey Esc\nkey S\ntype ROUND\nkey Enter\n"
                                   "wait 100\nsnapshot saved.snap\nkey S\nwait 500\n",
                               "--signal=signal.cwe");
    ASSERT_EQ(live.status, 0) << live.output;
    EXPECT_EQ(snapshotRow(dir.read("live.snap"), 12).substr(0, text.size()), text);
    EXPECT_EQ(dir.read("ROUND.CWC"), text);
    EXPECT_EQ(dir.read("ROUND.CWE"), expectedLiveElements(signal));
    // The second question after the save, on a cleared screen.
    EXPECT_EQ(snapshotRow(dir.read("saved.snap"), 1).substr(0, 46),
              " Se vuoi uscire batti S se no un altro tasto  ");
    // S at the second question clears the screen and leaves.
    EXPECT_EQ(snapshotRow(live.snapshot, 1), std::string(80, ' '));

    // Mode 8, same settings: no filter, no segments, then the whole file and its end.
    const int replayMs = kLoopStartMs + signalTicks(signal) * 5 + 2000;
    const RunResult replay = runScript(dir,
                                 "key Space\nkey 8\ntype ROUND\nkey Enter\nkey n\nkey n\nkey x\n"
                                 "wait " + std::to_string(replayMs) +
                                     "\nsnapshot replay.snap\nkey Esc\nkey S\ntype REPLAY\n"
                                     "key Enter\nkey S\nwait 500\n");
    ASSERT_EQ(replay.status, 0) << replay.output;
    const std::string screen = dir.read("replay.snap");
    EXPECT_EQ(snapshotRow(screen, 12).substr(0, text.size()), text);
    EXPECT_EQ(snapshotRow(screen, 20).substr(0, 52), "FINE LETTURA premere un tasto per tornare all'inizio");
    EXPECT_EQ(dir.read("REPLAY.CWC"), text);

    // The replay went through the receiver: each value came back one tick longer (a value v is
    // replayed as v + 1 ticks), the first silence again 5 ticks longer for the filter.
    const std::vector<int16_t> first = [&] {
        std::vector<int16_t> v(10001);
        v.resize(didah::parseElements(dir.read("ROUND.CWE"), v).count);
        return v;
    }();
    std::string longer = didah::elementText(static_cast<int16_t>(first[0] - 1 - 5));
    for (size_t i = 1; i < first.size(); ++i)
        longer += didah::elementText(static_cast<int16_t>(first[i] > 0 ? first[i] + 1 : first[i] - 1));
    EXPECT_EQ(dir.read("REPLAY.CWE"), longer);
}
