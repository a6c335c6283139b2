// The screen dump: byte layout, the 26 -> 27 rule, file names, and the dump of the real screen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <utility>

#include "platform/display/video_memory.h"
#include "platform/machine.h"
#include "platform/station_status.h"
#include "recording/recording.h"
#include "state/recording_state.h"
#include "recording/screen_dump.h"
#include "state/program_state.h"
#include "support/test_support.h"

using namespace didah;

namespace {

using Pixels = std::set<std::pair<int, int>>;

std::string dumpOf(const Pixels& lit) {
    return dumpBytes([&](int x, int y) { return lit.count({x, y}) ? 1 : 0; });
}

// The bytes that differ from 0, by their number in the file.
std::vector<std::pair<int, int>> nonZero(const std::string& bytes) {
    std::vector<std::pair<int, int>> out;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != 0) out.emplace_back(static_cast<int>(i), static_cast<unsigned char>(bytes[i]));
    return out;
}

}  // namespace

TEST(ScreenDumpBytes, LayoutOfBandsColumnsAndBits) {
    using Bytes = std::vector<std::pair<int, int>>;
    const std::pair<Pixels, Bytes> cases[] = {
        {{}, {}},
        {{{0, 0}}, {{0, 128}}},
        {{{639, 199}}, {{15999, 1}}},
        {{{0, 7}}, {{0, 1}}},
        {{{1, 0}}, {{1, 128}}},                      // the next column is the next byte
        {{{0, 8}}, {{640, 128}}},                    // the next band starts 640 bytes on
        {{{5, 8 * 3 + 1}, {5, 8 * 3 + 6}}, {{3 * 640 + 5, 64 + 2}}},
        // Rows 3, 4 and 6 of a band make 26, which is written as 27 ...
        {{{10, 3}, {10, 4}, {10, 6}}, {{10, 27}}},
        // ... as do rows 3, 4, 6 and 7, which are 27 already; 25 and 28 stay as they are.
        {{{10, 3}, {10, 4}, {10, 6}, {10, 7}}, {{10, 27}}},
        {{{10, 3}, {10, 4}, {10, 7}}, {{10, 25}}},
        {{{10, 3}, {10, 4}, {10, 5}}, {{10, 28}}},
    };
    for (const auto& [lit, bytes] : cases) {
        const std::string dump = dumpOf(lit);
        ASSERT_EQ(dump.size(), 16000u);
        EXPECT_EQ(nonZero(dump), bytes) << lit.size() << " pixels";
    }
}

TEST(ScreenDumpBytes, AnyNonZeroColourCounts) {
    const std::string dump = dumpBytes([](int x, int y) { return x == 2 && y == 0 ? 14 : 0; });
    EXPECT_EQ(nonZero(dump), (std::vector<std::pair<int, int>>{{2, 128}}));
}

TEST(ScreenDumpNames, DigitsThenTheWholeNumber) {
    EXPECT_EQ(dumpFileName(1), "DIDAH1.FIG");
    EXPECT_EQ(dumpFileName(9), "DIDAH9.FIG");
    EXPECT_EQ(dumpFileName(10), "DIDAH10.FIG");
    EXPECT_EQ(dumpFileName(123), "DIDAH123.FIG");
}

class ScreenDumpRun : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MachineConfig config;
        config.video = platform::VideoAdapter::Cga;
        testsupport::freshMachine(config);
        run.egaMode = 0;
        platform::setScreenMode(platform::ScreenMode::Cga);
    }
    testsupport::TempDir dir;
};

TEST_F(ScreenDumpRun, WritesTheScreenAndLeavesItAsItWas) {
    platform::locate(12, 1);
    platform::print("cq de i0abc");
    platform::pset(0, 0);
    platform::pset(639, 199);
    platform::locate(5, 7);
    const std::string before = platform::textSnapshot();

    screenDump();

    const std::string file = dir.read("DIDAH1.FIG");
    ASSERT_EQ(file.size(), 16000u);
    EXPECT_EQ(static_cast<unsigned char>(file[0]), 128);
    EXPECT_EQ(static_cast<unsigned char>(file[15999]), 1);
    // The text of row 12 is in band 11 (8-pixel rows on this screen).
    bool textInBand11 = false;
    for (int x = 0; x < 88; ++x) textInBand11 |= file[static_cast<size_t>(11 * 640 + x)] != 0;
    EXPECT_TRUE(textInBand11);
    EXPECT_EQ(platform::textSnapshot(), before);
    EXPECT_EQ(rec.dumpCount, 1);
    // A bell when it starts and one when it is done.
    EXPECT_EQ(platform::display::video.beeps, 2u);
}

TEST_F(ScreenDumpRun, NumbersFollowOneAnotherAndReplaceOldFiles) {
    dir.write("DIDAH1.FIG", "an old dump");
    for (int i = 0; i < 10; ++i) screenDump();
    for (const char* name : {"DIDAH1.FIG", "DIDAH2.FIG", "DIDAH9.FIG", "DIDAH10.FIG"})
        EXPECT_EQ(dir.read(name).size(), 16000u) << name;
}

TEST_F(ScreenDumpRun, NothingOnTheEgaScreen) {
    run.egaMode = 1;
    screenDump();
    EXPECT_FALSE(platform::fileExists("DIDAH1.FIG"));
    EXPECT_EQ(rec.dumpCount, 0);
    EXPECT_EQ(platform::display::video.beeps, 0u);
}

TEST_F(ScreenDumpRun, AFileThatCannotBeWrittenIsReported) {
    ASSERT_EQ(::mkdir((dir.path() + "/DIDAH1.FIG").c_str(), 0755), 0);
    platform::locate(14, 3);
    screenDump();
    EXPECT_NE(platform::screenRow(1).find("ERRORE SCRITTURA FILE DIDAH1.FIG"), std::string::npos);
    // The station line says it too, where it stays after the status line is redrawn.
    EXPECT_NE(platform::stationStatus().lastNotice.find("DIDAH1.FIG"), std::string::npos)
        << platform::stationStatus().lastNotice;
    EXPECT_EQ(platform::cursorRow(), 14);
    EXPECT_EQ(platform::cursorCol(), 3);
    // The next dump goes on with the next name.
    screenDump();
    EXPECT_EQ(dir.read("DIDAH2.FIG").size(), 16000u);
}
