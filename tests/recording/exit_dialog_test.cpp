// The exit dialogue of Esc: what it saves, what it keeps, and how a failed save is handled.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>

#include <string>

#include "platform/files_system_calls.h"
#include "platform/hosts/rig_host.h"
#include "platform/rig_link.h"
#include "platform/runtime.h"
#include "platform/machine.h"
#include "platform/station_status.h"
#include "state/receiver_state.h"
#include "recording/recording.h"
#include "recording/recording_keys.h"
#include "state/program_state.h"
#include "support/disk_full.h"
#include "support/test_support.h"
#include "state/transmitter_state.h"

using namespace didah;
using recordingtest::typeKeys;

namespace {

class ExitDialog : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::freshMachine();
        platform::setScreenMode(platform::ScreenMode::Ega);
        for (const char c : std::string("cq de i0abc")) storeText(c);
        for (const int16_t v : {-105, 20, -20, 60, -60, 60}) appendElement(v);
        rx.markHistogram[20] = 3;
        rx.spaceHistogram[499] = 1;
        tx.txCharCount = 4;
        tx.txUnitCount = 9;
        platform::locate(14, 6);
    }

    static void storeText(char c) {
        logs.textLogCount = static_cast<int16_t>(logs.textLogCount + 1);
        logs.textLog[static_cast<size_t>(logs.textLogCount)] = static_cast<unsigned char>(c);
    }

    // Runs the dialogue with the keys given; true when it returned, false when it ran out of keys.
    static bool dialogue(std::string_view keys) {
        typeKeys(keys);
        try {
            exitDialog();
        } catch (const platform::RunEnd&) {
            return false;
        }
        return true;
    }

    static std::string row(int r) { return platform::screenRow(r); }

    testsupport::TempDir dir;
    const std::string savedElements = "-105  20 -20  60 -60  60 ";
};

}  // namespace

TEST_F(ExitDialog, NoSavesNothingEmptiesTheTextLogAndKeepsTheElements) {
    ASSERT_TRUE(dialogue("Nx"));
    EXPECT_FALSE(platform::fileExists("DATI.CWC"));
    EXPECT_FALSE(platform::fileExists("DATI.CWE"));
    EXPECT_EQ(logs.textLogCount, 0);
    EXPECT_EQ(logs.elementLogIndex, 6);
    EXPECT_EQ(logs.elementLog[3], 60);
    // Carrying on: the status line is back with NMEM 0, the text goes on where it stood, and the
    // counters start again.
    EXPECT_EQ(row(1).substr(0, 59), " L.U.RIC 20   NFIL  5  N   MEM INS   NMEM     0  F1 = HELP ");
    EXPECT_EQ(platform::cursorRow(), 14);
    EXPECT_EQ(platform::cursorCol(), 6);
    EXPECT_EQ(rx.markHistogram[20], 0);
    EXPECT_EQ(rx.spaceHistogram[499], 0);
    EXPECT_EQ(tx.txCharCount, 0);
    EXPECT_EQ(tx.txUnitCount, 0);
}

TEST_F(ExitDialog, AnElementLogKeptAfterNoGoesIntoALaterSave) {
    ASSERT_TRUE(dialogue("nx"));
    appendElement(-20);
    appendElement(20);
    ASSERT_TRUE(dialogue("s\rx"));
    EXPECT_EQ(dir.read("DATI.CWE"), savedElements + "-20  20 ");
    EXPECT_EQ(dir.read("DATI.CWC"), "");
}

TEST_F(ExitDialog, OtherKeysAtTheFirstQuestionAreIgnored) {
    ASSERT_FALSE(dialogue("q1 \r"));
    EXPECT_EQ(row(1).substr(0, 44), "Vuoi salvare quanto memorizzato( S / N )?   ");
    EXPECT_EQ(logs.textLogCount, 11);
}

TEST_F(ExitDialog, YesWithAnEmptyNameWritesDatiAndEmptiesBothLogs) {
    ASSERT_TRUE(dialogue("S\rx"));
    EXPECT_EQ(dir.read("DATI.CWC"), "cq de i0abc");
    EXPECT_EQ(dir.read("DATI.CWE"), savedElements);
    EXPECT_EQ(logs.textLogCount, 0);
    EXPECT_EQ(logs.elementLogIndex, 0);
    for (size_t i = 0; i <= 10000; ++i) ASSERT_EQ(logs.elementLog[i], 0) << i;
}

TEST_F(ExitDialog, TheNameTypedGivesBothExtensionsAndTheScreenShowsTheSteps) {
    ASSERT_FALSE(dialogue("S  prova \r"));
    EXPECT_EQ(dir.read("prova.CWC"), "cq de i0abc");
    EXPECT_EQ(dir.read("prova.CWE"), savedElements);
    // Stopped at the second question.
    EXPECT_EQ(row(1).substr(0, 47), " Se vuoi uscire batti S se no un altro tasto   ");
}

TEST_F(ExitDialog, SavingTwiceReplacesTheTextAndAppendsTheElements) {
    ASSERT_TRUE(dialogue("SLOG\rx"));
    for (const char c : std::string("73")) storeText(c);
    appendElement(-40);
    appendElement(20);
    ASSERT_TRUE(dialogue("SLOG\rx"));
    EXPECT_EQ(dir.read("LOG.CWC"), "73");
    EXPECT_EQ(dir.read("LOG.CWE"), savedElements + "-40  20 ");
}

TEST_F(ExitDialog, EmptyLogsGiveAnEmptyTextFileAndLeaveAnElementFileAsItWas) {
    logs.textLogCount = 0;
    logs.elementLog.fill(0);
    logs.elementLogIndex = 0;
    dir.write("OLD.CWE", " 20 -20 ");
    ASSERT_TRUE(dialogue("SOLD\rx"));
    EXPECT_TRUE(platform::fileExists("OLD.CWC"));
    EXPECT_EQ(dir.read("OLD.CWC"), "");
    EXPECT_EQ(dir.read("OLD.CWE"), " 20 -20 ");
}

TEST_F(ExitDialog, SAtTheSecondQuestionLeavesTheProgram) {
    typeKeys("N");
    typeKeys("s");
    EXPECT_THROW(exitDialog(), platform::ProgramExit);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
}

TEST_F(ExitDialog, ReleasesTheParallelLinesAndSilencesTheSpeaker) {
    platform::outPort(0x378, 0x03);
    platform::outPort(0x61, platform::inPort(0x61) | 0x03);
    ASSERT_TRUE(dialogue("nx"));
    EXPECT_EQ(platform::inPort(0x378), 1);
    EXPECT_EQ(platform::inPort(0x61) & 0x03, 0);
}

// A name that is an existing folder cannot be created, even by root.
class ExitDialogFailure : public ExitDialog,
                          public ::testing::WithParamInterface<const char*> {};

TEST_P(ExitDialogFailure, SaysSoKeepsBothLogsAndAsksAgain) {
    const std::string blocked = GetParam();
    ASSERT_EQ(::mkdir((dir.path() + "/" + blocked).c_str(), 0755), 0);
    ASSERT_FALSE(dialogue("SBAD\r"));

    EXPECT_EQ(row(1).substr(0, 44), "Vuoi salvare quanto memorizzato( S / N )?   ");
    EXPECT_EQ(row(2).substr(0, 23 + blocked.size() + 19),
              " ERRORE SCRITTURA FILE " + blocked + " , DATI CONSERVATI ");
    EXPECT_EQ(logs.textLogCount, 11);
    EXPECT_EQ(logs.elementLogIndex, 6);
    EXPECT_EQ(logs.elementLog[0], -105);
    EXPECT_EQ(logs.elementLog[5], 60);
    if (blocked == "BAD.CWC") {
        EXPECT_FALSE(platform::fileExists("BAD.CWE"));
    }
}

TEST_P(ExitDialogFailure, AnotherNameThenSavesEverything) {
    ASSERT_EQ(::mkdir((dir.path() + "/" + GetParam()).c_str(), 0755), 0);
    ASSERT_TRUE(dialogue("SBAD\rSGOOD\rx"));
    EXPECT_EQ(dir.read("GOOD.CWC"), "cq de i0abc");
    EXPECT_EQ(dir.read("GOOD.CWE"), savedElements);
    EXPECT_EQ(logs.textLogCount, 0);
    EXPECT_EQ(logs.elementLogIndex, 0);
}

TEST_P(ExitDialogFailure, NoAfterTheFailureClearsTheMessage) {
    ASSERT_EQ(::mkdir((dir.path() + "/" + GetParam()).c_str(), 0755), 0);
    ASSERT_FALSE(dialogue("SBAD\rN"));
    EXPECT_EQ(row(2), std::string(80, ' '));
    EXPECT_EQ(row(1).substr(0, 47), " Se vuoi uscire batti S se no un altro tasto   ");
}

INSTANTIATE_TEST_SUITE_P(TextOrElementFile, ExitDialogFailure,
                         ::testing::Values("BAD.CWC", "BAD.CWE"));

// The disk fills up in the middle of the elements: the element file goes back to what it held
// before, both logs are kept, and once there is room again the same name takes everything.
TEST_F(ExitDialog, ADiskThatFillsUpDuringTheElementsLosesNothing) {
    dir.write("LOG.CWE", " 5 ");
    testsupport::diskFull::fillAfter(11 + 4);  // the whole text, then four bytes of the elements
    const bool returned = dialogue("SLOG\r");
    platform::files::useRealSystemCalls();
    ASSERT_FALSE(returned);
    EXPECT_EQ(row(2).substr(0, 49), " ERRORE SCRITTURA FILE LOG.CWE , DATI CONSERVATI ");
    EXPECT_EQ(dir.read("LOG.CWE"), " 5 ");
    EXPECT_EQ(logs.textLogCount, 11);
    EXPECT_EQ(logs.elementLogIndex, 6);
    EXPECT_NE(platform::stationStatus().lastNotice.find("No space left"), std::string::npos)
        << platform::stationStatus().lastNotice;

    ASSERT_TRUE(dialogue("SLOG\rx"));
    EXPECT_EQ(dir.read("LOG.CWC"), "cq de i0abc");
    EXPECT_EQ(dir.read("LOG.CWE"), " 5 " + savedElements);
}

// A save that fails leaves nothing it created: no element file when the text could not be
// written, no text file when the elements could not, no temporary file.
TEST_F(ExitDialog, AFailedSaveLeavesNoFileItCreated) {
    for (const size_t room : {size_t{4}, size_t{11 + 4}}) {
        SCOPED_TRACE(room);
        testsupport::diskFull::fillAfter(room);
        const bool returned = dialogue("SNEW\r");
        platform::files::useRealSystemCalls();
        ASSERT_FALSE(returned);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            ADD_FAILURE() << entry.path().filename() << " was left behind";
        EXPECT_EQ(logs.textLogCount, 11);
        EXPECT_EQ(logs.elementLogIndex, 6);
    }
}

// A name longer than the folder takes: the message is cut to its row, so the rows below it
// are not written over.
TEST_F(ExitDialog, TheMessageOfATooLongNameStaysOnItsRow) {
    ASSERT_FALSE(dialogue("S" + std::string(300, 'n') + "\r"));
    EXPECT_EQ(row(2).substr(0, 30), " ERRORE SCRITTURA FILE nnnnnnn");
    EXPECT_EQ(row(3), std::string(80, ' '));
    EXPECT_EQ(logs.textLogCount, 11);
}

namespace {

// A rig keyed over CAT: what it was told, in order.
class CatRig final : public platform::RigHost {
public:
    explicit CatRig(std::vector<std::string>* seen, std::mutex* lock) : seen_(seen), lock_(lock) {}
    std::string setPtt(bool on) override { return add(on ? "PTT on" : "PTT off"); }
    std::string sendMorse(std::string_view text) override { return add("CW " + std::string(text)); }
    std::string stopMorse() override { return add("stop"); }
    std::string setKeySpeed(int) override { return ""; }
    std::optional<double> frequencyHz() override { return std::nullopt; }
    std::string describe() const override { return "a rig over CAT"; }

private:
    std::string add(std::string s) {
        std::lock_guard<std::mutex> hold(*lock_);
        seen_->push_back(std::move(s));
        return "";
    }
    std::vector<std::string>* seen_;
    std::mutex* lock_;
};

}  // namespace

TEST(ExitDialogRig, ARigKeyedOverCatIsOffTheAirWhileTheDialogueAsks) {
    std::vector<std::string> seen;
    std::mutex lock;
    platform::MachineConfig config;
    config.rigHost = std::make_unique<CatRig>(&seen, &lock);
    config.rigUse = {true, true};
    testsupport::freshMachine(config);
    platform::setScreenMode(platform::ScreenMode::Ega);
    testsupport::TempDir dir;
    // Transmitting, the rig's PTT on and its keyer sending.
    run.txMode = 1;
    platform::reportTransmitting(true);
    platform::textOut("E", true);
    recordingtest::typeKeys("nx");
    exitDialog();
    // The worker has told the rig everything once the link is taken down.
    platform::detail::resetRig(nullptr, {});
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(seen, (std::vector<std::string>{"PTT on", "CW E", "stop", "PTT off", "PTT on"}))
        << "PTT off and the rig's keyer stopped for the dialogue, PTT on again to carry on";
    testsupport::freshMachine();
}
