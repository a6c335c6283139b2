// Esc and its questions in a scripted run: the default name, and a save that fails.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "recording/recording_e2e.h"

using namespace recordingtest;

namespace {

const std::vector<int16_t> kSignal = morseSignal("CQ");

std::string loggedElements() {
    std::string text = didah::elementText(static_cast<int16_t>(kSignal[0] - 5));
    for (size_t i = 1; i < kSignal.size(); ++i) text += didah::elementText(kSignal[i]);
    return text;
}

// Mode 1 with the signal, Esc a second after its end: "CQ" and one blank have been received.
const std::string kReceived = "key Space\nkey 1\nwait 4500\nkey Esc\n";

}  // namespace

TEST(RecordingSave, AnEmptyNameSavesAsDati) {
    testsupport::TempDir dir;
    dir.write("signal.cwe", didah::elementsText(kSignal));
    const RunResult r = runScript(dir, kReceived + "key S\nkey Enter\nwait 100\nkey S\nwait 100\n",
                                  "--signal=signal.cwe");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dir.read("DATI.CWC"), "CQ ");
    EXPECT_EQ(dir.read("DATI.CWE"), loggedElements());
}

TEST(RecordingSave, AFailedSaveSaysSoKeepsBothLogsAndAsksAgain) {
    testsupport::TempDir dir;
    dir.write("signal.cwe", didah::elementsText(kSignal));
    // A folder where the element file would go: it cannot be created, whoever runs the test.
    ASSERT_EQ(::mkdir((dir.path() + "/BAD.CWE").c_str(), 0755), 0);
    const RunResult r = runScript(dir,
                                  kReceived + "key S\ntype BAD\nkey Enter\nwait 100\n"
                                              "snapshot failed.snap\n"
                                              "key S\ntype GOOD\nkey Enter\nwait 100\nkey x\nwait 100\n",
                                  "--signal=signal.cwe");
    ASSERT_EQ(r.status, 0) << r.output;

    const std::string failed = dir.read("failed.snap");
    EXPECT_EQ(snapshotRow(failed, 1).substr(0, 42), "Vuoi salvare quanto memorizzato( S / N )? ");
    EXPECT_EQ(snapshotRow(failed, 2).substr(0, 49), " ERRORE SCRITTURA FILE BAD.CWE , DATI CONSERVATI ");
    // Nothing was lost: the second name gets the whole text and every element.
    EXPECT_EQ(dir.read("GOOD.CWC"), "CQ ");
    EXPECT_EQ(dir.read("GOOD.CWE"), loggedElements());
    // The carried-on station shows the emptied text log.
    EXPECT_EQ(snapshotRow(r.snapshot, 1).substr(34, 13), "   NMEM     0");
}

TEST(RecordingSave, NoKeepsTheElementsForALaterSave) {
    testsupport::TempDir dir;
    dir.write("signal.cwe", didah::elementsText(kSignal));
    const RunResult r = runScript(dir,
                                  kReceived + "key N\nkey x\nwait 100\nkey Esc\nkey S\ntype LATER\n"
                                              "key Enter\nkey x\nwait 100\n",
                                  "--signal=signal.cwe");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dir.read("LATER.CWC"), "");
    // The elements from before the first Esc, then the silence since, which ends with no mark.
    EXPECT_EQ(dir.read("LATER.CWE"), loggedElements());
}
